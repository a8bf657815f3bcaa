#!/usr/bin/env python3
"""The Group Policy template of the Windows release: well-formed, every setting one that the
programs read (under the key they read), every text and presentation it names present in its
language file."""

import os
import re
import unittest
import xml.etree.ElementTree as ET

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FOLDER = os.path.join(SOURCE, "packaging", "windows", "PolicyDefinitions")
NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}


class PolicyTemplateTest(unittest.TestCase):
    def setUp(self):
        self.admx = ET.parse(os.path.join(FOLDER, "KestrixUpdate.admx")).getroot()
        self.adml = ET.parse(os.path.join(FOLDER, "en-US", "KestrixUpdate.adml")).getroot()
        with open(os.path.join(SOURCE, "update", "UpdatePolicy.cpp")) as f:
            self.keys = set(re.findall(r'key == "(\w+)"', f.read()))
        with open(os.path.join(SOURCE, "update", "UpdatePolicy_win32.cpp")) as f:
            self.registry_key = re.search(r'kPolicyKey\[\] = L"(.*)";', f.read()).group(1)

    def test_every_setting_is_one_the_programs_read(self):
        names = set()
        for policy in self.admx.iterfind(".//p:policy", NS):
            self.assertEqual(policy.get("key").replace("\\", "\\\\"), self.registry_key)
            self.assertEqual(policy.get("class"), "Machine")
            names |= {policy.get("valueName")} - {None}
            names |= {e.get("valueName") for e in policy.iterfind("p:elements/*", NS)}
        self.assertEqual(names, self.keys)

    def test_every_text_it_names_is_in_its_language_file(self):
        strings = {s.get("id") for s in self.adml.iterfind(".//p:stringTable/p:string", NS)}
        presentations = {p.get("id"): {c.get("refId") for c in p}
                         for p in self.adml.iterfind(".//p:presentationTable/p:presentation", NS)}
        text = ET.tostring(self.admx, encoding="unicode")
        self.assertTrue(set(re.findall(r"\$\(string\.(\w+)\)", text)) <= strings)
        for policy in self.admx.iterfind(".//p:policy", NS):
            found = re.match(r"\$\(presentation\.(\w+)\)", policy.get("presentation") or "")
            ids = {e.get("id") for e in policy.iterfind("p:elements/*", NS)}
            if found:
                self.assertEqual(presentations[found.group(1)], ids)
            else:
                self.assertEqual(ids, set())


if __name__ == "__main__":
    unittest.main()

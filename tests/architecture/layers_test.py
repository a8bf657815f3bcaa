#!/usr/bin/env python3
"""The core's layers include only downwards, and no file of the tree includes itself round.

Layers, lowest first: common, device, protocol and package (side by side), update, history
(the update history), fleet (several gamepads updated side by side), app (the dialog's logic). Front ends (ui/, cli/), the emulator, tools,
the benchmark and the tests sit on top and are never included by a layer.
"""
import pathlib
import re
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = ("*.h", "*.cpp", "*.in")

# What each layer's files may include, by top folder.
ALLOWED = {
    "common": {"common"},
    "device": {"common", "device"},
    "protocol": {"common", "device", "protocol"},
    "package": {"common", "package"},
    "update": {"common", "device", "protocol", "package", "update"},
    "history": {"common", "device", "protocol", "package", "update", "history"},
    "fleet": {"common", "device", "protocol", "package", "update", "history", "fleet"},
    "app": {"common", "device", "protocol", "package", "update", "history", "fleet", "app"},
}


def tree_files():
    for pattern in SOURCES:
        for path in ROOT.rglob(pattern):
            relative = path.relative_to(ROOT)
            if relative.parts[0].startswith("build") or relative.parts[0] == ".git":
                continue
            yield relative


def includes_of(relative):
    text = (ROOT / relative).read_text(encoding="utf-8", errors="replace")
    return INCLUDE.findall(text)


def resolve(relative, name):
    """The tree file that an include names: from the top, or beside the including file."""
    for candidate in (pathlib.PurePath(name), relative.parent / name):
        if (ROOT / candidate).is_file():
            return pathlib.PurePath(candidate)
    return None


class Layers(unittest.TestCase):
    def test_layers_include_only_downwards(self):
        wrong = []
        for relative in tree_files():
            layer = relative.parts[0]
            if layer not in ALLOWED:
                continue
            for name in includes_of(relative):
                target = resolve(relative, name)
                if target is not None and target.parts[0] not in ALLOWED[layer]:
                    wrong.append(f"{relative} includes {name}")
        self.assertEqual(wrong, [], "a layer includes one above it")

    def test_include_graph_has_no_loop(self):
        graph = {}
        for relative in tree_files():
            graph[relative] = [t for t in (resolve(relative, n) for n in includes_of(relative))
                               if t is not None]
        state = {}  # 1: on the current path, 2: done

        def visit(node, path):
            state[node] = 1
            for target in graph.get(node, []):
                if state.get(target) == 1:
                    loop = path[path.index(target):] + [target]
                    self.fail("include loop: " + " -> ".join(map(str, loop)))
                if state.get(target) is None:
                    visit(target, path + [target])
            state[node] = 2

        sys.setrecursionlimit(10000)
        for node in graph:
            if state.get(node) is None:
                visit(node, [node])

    def test_the_checks_see_the_tree(self):
        # A rule that read nothing would pass whatever the tree holds.
        files = [f for f in tree_files() if f.parts[0] in ALLOWED]
        self.assertGreater(len(files), 40)
        self.assertIn("device/Hid.h", includes_of(pathlib.PurePath("protocol/BootLoader.h")))


if __name__ == "__main__":
    unittest.main(verbosity=2)

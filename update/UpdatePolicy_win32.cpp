/*
 * Reads the Windows system policy: each value under the HKEY_LOCAL_MACHINE policy key is turned
 * into the text a policy.conf line would hold and passed to ApplyPolicySetting, then the trusted
 * keys come from the ProgramData folder. The first problem stops the reading, and PolicyInForce
 * makes the final choice.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/WideText.h"
#include "common/WindowsApi.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"
#include "update/UpdatePolicy.h"

// After WindowsApi.h: the known folders' API.
#include <knownfolders.h>
#include <shlobj.h>

namespace {

constexpr wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Kestrix\\Kestrix Update";

// A registry value as the text that policy.conf would hold: a DWORD as its number, a string as
// it is, a list of strings joined by commas. False for another type.
bool ValueText(DWORD type, const std::vector<wchar_t>& data, DWORD bytes, std::string& text) {
    // A count of whole wide characters; a DWORD is accepted only at exactly its own size.
    const size_t count = bytes / sizeof(wchar_t);
    if (type == REG_DWORD && bytes == sizeof(DWORD)) {
        DWORD number = 0;
        std::memcpy(&number, data.data(), sizeof number);
        text = std::to_string(number);
        return true;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) {
        return false;
    }
    // Each NUL becomes a comma, which the digest lists take as a separator.
    std::wstring value(data.data(), count);
    for (wchar_t& c : value) {
        c = c == L'\0' ? L',' : c;  // REG_MULTI_SZ: one string after another
    }
    text = WideToUtf8(value);
    return true;
}

// The settings under the policy key, where Group Policy puts them.
void ReadRegistrySettings(CUpdatePolicy& policy) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;  // nothing set
    }
    // An opened key counts as set even when it holds no values.
    policy.sourceFound = true;
    // A value whose name or data does not fit these buffers fails to read and is reported as
    // unreadable.
    std::vector<wchar_t> name(256);
    std::vector<wchar_t> data(64 * 1024);
    // The loop stops at the first value that leaves a problem, so later values are not read.
    for (DWORD index = 0; policy.problem.empty(); ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0;
        DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        const LSTATUS status = ::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type,
                                               reinterpret_cast<BYTE*>(data.data()), &bytes);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        const std::string valueName = WideToUtf8(std::wstring(name.data(), nameLength));
        std::string text;
        // The value's location goes in first, as the `where` for each message; it is cleared once
        // the setting applies.
        policy.problem = policy.source + "\\" + valueName;
        if (status != ERROR_SUCCESS) {
            policy.problem =
                WithPlaceholder(LoadText(kTextPolicyUnreadable), "where", policy.problem);
        } else if (!ValueText(type, data, bytes, text)) {
            policy.problem = WithPlaceholder(
                WithPlaceholder(
                    WithPlaceholder(LoadText(kTextPolicyBadValue), "where", policy.problem), "key",
                    valueName),
                "value", "?");
        } else if (ApplyPolicySetting(policy, valueName, text, policy.problem)) {
            policy.problem.clear();
        }
    }
    ::RegCloseKey(key);
}

std::string ProgramDataFolder() {
    PWSTR folder = nullptr;
    std::string path;
    if (::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder) == S_OK) {
        path = WideToUtf8(folder);
    }
    ::CoTaskMemFree(folder);
    return path;
}

}  // namespace

CUpdatePolicy LoadUpdatePolicy() {
    CUpdatePolicy policy;
    policy.source = "HKEY_LOCAL_MACHINE\\" + WideToUtf8(kPolicyKey);
    ReadRegistrySettings(policy);
    // Keys are read only when the registry settings gave no problem.
    if (policy.problem.empty()) {
        ReadTrustedKeys(policy, ProgramDataFolder() + "\\Kestrix Update\\trusted-keys",
                        policy.problem);
    }
    return PolicyInForce(policy, std::getenv("KESTRIX_POLICY_DIR"));
}

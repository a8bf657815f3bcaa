// Prints what Windows shows as a program's properties, read through the system's own API:
// the version resource's fields and the sizes of its first icon, one `name=value` line each.
//   kestrix-file-properties PROGRAM.exe
// Exits 1 when the file has no version resource.
// First, so that the resource macros (RT_ICON...) are the wide-character ones.
#include "common/WindowsApi.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/WideText.h"

namespace {
#pragma pack(push, 2)
// Packed to 2-byte alignment so that each entry takes exactly 14 bytes and the entries lie back to
// back after the header. IconSizes relies on this when it indexes them as an array; width 0 stands
// for 256 pixels, and id is the number of the image's own RT_ICON resource.
struct SIconGroupEntry {  // GRPICONDIRENTRY: an icon image in an RT_GROUP_ICON resource
    BYTE width;
    BYTE height;
    BYTE colors;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
// The 6-byte start of an RT_GROUP_ICON resource: count entries follow directly after it.
struct SIconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

// Callback for EnumResourceNamesW that writes the name it is given into the std::wstring passed
// through `first`. An integer ID becomes "#N", the string form that FindResourceW accepts for
// numbered resources.
BOOL CALLBACK TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR first) {
    auto* target = reinterpret_cast<std::wstring*>(first);
    *target = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                                   : std::wstring(name);
    // Returning FALSE stops the enumeration after the first name, so the target holds only the
    // first icon group.
    return FALSE;
}

// Loads the file only as data and resources, so none of its code runs. It returns the widths of
// the first icon group's images whose RT_ICON resource exists, sorted; the result is empty when
// the file cannot be loaded or has no icon group.
std::vector<int> IconSizes(const std::wstring& path) {
    std::vector<int> sizes;
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        return sizes;
    }
    std::wstring group;
    ::EnumResourceNamesW(module, RT_GROUP_ICON, TakeFirstName, reinterpret_cast<LONG_PTR>(&group));
    // An empty name means the enumeration found no icon group, so there is nothing to look up.
    HRSRC found = group.empty() ? nullptr : ::FindResourceW(module, group.c_str(), RT_GROUP_ICON);
    const auto* header =
        found ? static_cast<const SIconGroupHeader*>(::LockResource(::LoadResource(module, found)))
              : nullptr;
    if (header != nullptr) {
        // header + 1 points just past the 6-byte header, where the first entry starts.
        const auto* entries = reinterpret_cast<const SIconGroupEntry*>(header + 1);
        for (WORD i = 0; i < header->count; ++i) {
            // An image's own icon resource must be there too; 0 stands for 256 pixels.
            if (::FindResourceW(module, MAKEINTRESOURCEW(entries[i].id), RT_ICON) != nullptr) {
                sizes.push_back(entries[i].width == 0 ? 256 : entries[i].width);
            }
        }
    }
    ::FreeLibrary(module);
    // Sorting makes the output independent of the order of the entries, e.g. 256, 16, 32 prints as
    // "16 32 256".
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}
}  // namespace

// Exit codes: 2 for a wrong argument count, 1 when the file has no version resource, and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kestrix-file-properties PROGRAM.exe\n", stderr);
        return 2;
    }
    const std::wstring path = Utf8ToWide(argv[1]);
    DWORD handle = 0;
    // GetFileVersionInfoSizeW returns 0 on failure, which gives an empty buffer; the check below
    // catches that.
    std::vector<BYTE> data(::GetFileVersionInfoSizeW(path.c_str(), &handle));
    if (data.empty() ||
        !::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data())) {
        std::fprintf(stderr, "%s: no version resource\n", argv[1]);
        return 1;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root path "\\" yields the fixed block, whose version is four 16-bit parts. For example,
    // MS 0x00010002 and LS 0x00030004 print 1.2.3.4.
    if (::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
        std::printf("FixedFileVersion=%u.%u.%u.%u\n", unsigned{HIWORD(fixed->dwFileVersionMS)},
                    unsigned{LOWORD(fixed->dwFileVersionMS)}, unsigned{HIWORD(fixed->dwFileVersionLS)},
                    unsigned{LOWORD(fixed->dwFileVersionLS)});
    }
    struct STranslation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    // Only the first language and code page pair is used. Both are written as four hex digits to
    // name the string block, e.g. 0x0409 and 0x04B0 give \StringFileInfo\040904b0\.
    if (::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                         reinterpret_cast<void**>(&translation), &length) &&
        length >= sizeof(STranslation)) {
        wchar_t block[64];
        std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language,
                      translation->codePage);
        // Each of the six names is printed even when it is missing, then with an empty value, so
        // the lines appear whenever a translation exists.
        for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion",
                                    L"FileDescription", L"CompanyName", L"LegalCopyright"}) {
            wchar_t* value = nullptr;
            const bool present = ::VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(),
                                                  reinterpret_cast<void**>(&value), &length);
            std::printf("%s=%s\n", WideToUtf8(name).c_str(),
                        present && length > 0 ? WideToUtf8(value).c_str() : "");
        }
    }
    // Sizes are joined by single spaces; the line reads "IconSizes=" alone when no icon image was
    // found.
    std::string sizes;
    for (int size : IconSizes(path)) {
        sizes += (sizes.empty() ? "" : " ") + std::to_string(size);
    }
    std::printf("IconSizes=%s\n", sizes.c_str());
    return 0;
}

#include "emulator/EmulatorFile.h"

#include "common/WideText.h"

std::FILE* OpenFileForWriting(const std::string& path) {
    // 'b' keeps "\n" as it is, so that logs and flash files match those written elsewhere;
    // 'N' keeps the handle from child processes.
    return ::_wfopen(Utf8ToWide(path).c_str(), L"wbN");
}

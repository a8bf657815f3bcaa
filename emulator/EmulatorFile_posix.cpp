#include "emulator/EmulatorFile.h"

std::FILE* OpenFileForWriting(const std::string& path) {
    return std::fopen(path.c_str(), "we");  // 'e': close on exec
}

#pragma once

#include <cstdio>
#include <string>

// Creates or empties the file at `path` (UTF-8) for writing bytes as they are: no line-end
// translation, not inherited by programs started meanwhile. Null on failure, with errno set.
std::FILE* OpenFileForWriting(const std::string& path);

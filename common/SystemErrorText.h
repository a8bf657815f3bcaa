#pragma once

#include <string>

// The system's own words for an error code, as its other programs say it: strerror's for an
// errno value on POSIX, FormatMessageW's for a GetLastError() code on Windows (in the user's
// language there). Without a trailing full stop or line break, to be put inside a sentence.
std::string SystemErrorText(unsigned long code);

#pragma once

#include <string>
#include <vector>

// The command line of a program with a Qt window, read before the QApplication exists, so that
// --help, --version and a wrong option need no display. Qt's own options (-platform NAME,
// -style=NAME, --reverse and the others that QGuiApplication, QApplication and the xcb
// platform take) are passed over: the QApplication takes them afterwards.

struct COwnOption {
    std::string name;  // as written, e.g. "--bus" or "-h"
    bool takesValue = false;
};

struct CGivenOption {
    std::string name;   // as in the COwnOption
    std::string value;  // for an option that takes one
};

struct CCommandLine {
    std::vector<CGivenOption> options;  // the program's own, in the order given
    std::string error;                  // empty when every argument was understood
};

// Reads argv[1..argc-1]. An option that takes a value takes the next argument, or what follows
// "=" in "--name=value". Any other argument is an error: "unknown option '...'" or "option
// '...' needs a value".
CCommandLine ParseCommandLine(int argc, const char* const* argv,
                              const std::vector<COwnOption>& ownOptions);

// True when `argument` is one of Qt's options; `takesValue` tells whether the next argument is
// its value (false for the "-name=value" form).
bool IsQtOption(const std::string& argument, bool& takesValue);

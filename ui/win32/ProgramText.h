#pragma once

#include <string>
#include <vector>

// The program's arguments in UTF-8, without its name: from the system's wide command line, so
// that any file or folder name survives.
std::vector<std::string> ProgramArguments();

// Text for the user of a window program: to standard output or error when the program was
// started with one (a console, a redirection), else in a message box titled `caption`.
void TellUser(const std::string& text, const std::string& caption, bool isError);

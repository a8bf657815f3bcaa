#pragma once

#include <atomic>
#include <string>
#include <vector>

// The process's standard streams and its terminal, as each platform offers them
// (Console_posix.cpp, Console_win32.cpp).

// Sets the streams up before anything is printed: a write to a closed pipe fails with an
// error instead of ending the process, and a console shows UTF-8.
void PrepareStandardStreams();
// The arguments after the program's name, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);
// True for the platform's own way of asking a program for help ("/?" on Windows), which is
// taken as --help.
bool IsPlatformHelpWord(const std::string& word);
// The option that the platform's own spelling of it means ("/yes" on Windows is --yes); the
// word itself otherwise.
std::string PlatformOptionWord(const std::string& word);

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();
// True when standard output is a terminal on which lines can be drawn again in place with ANSI
// cursor codes: on Windows, a console that accepts virtual terminal processing (which this turns
// on); elsewhere a terminal other than TERM=dumb. Otherwise progress goes out as plain lines.
bool TerminalMovesCursor();
// The width in columns of the terminal that standard output shows on; 0 when unknown.
int TerminalColumns();

enum class EAnswerRead { Line, End, Interrupted };
// One line typed on standard input, without its line end. Interrupted once `stop` is set,
// even while waiting for the user; End at the input's end or on an error.
EAnswerRead ReadAnswerLine(std::string& line, const std::atomic<bool>& stop);

// What a user whom the system refused the gamepad can do about it, in one or two sentences.
std::string AccessDeniedAdvice();

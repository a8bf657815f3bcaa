#pragma once

#include <atomic>
#include <cstdio>
#include <string>

// Where the command line's words go: results on standard output, human messages on standard
// error when standard output carries JSON. A write to standard output that fails (a full
// disk, a closed pipe, a terminal gone) is remembered, never fatal: the command goes on, so
// that a transfer under way ends cleanly, and reports the failure at its end.
class CConsoleOutput {
public:
    explicit CConsoleOutput(bool json) : m_bJson(json) {}
    ~CConsoleOutput();
    CConsoleOutput(const CConsoleOutput&) = delete;
    CConsoleOutput& operator=(const CConsoleOutput&) = delete;

    bool Json() const { return m_bJson; }
    // A line for people: standard output, or standard error in JSON mode.
    void Say(const std::string& line) const;
    // An error: always standard error, prefixed with the program's name.
    void Error(const std::string& sentence) const;
    // One JSON line on standard output (JSON mode only).
    void JsonLine(const std::string& json) const;
    // Text as it is, for prompts and the progress bar; flushed at once.
    void Write(const std::string& text) const;
    // Writes the question and reads the answer from standard input: true only for y or yes
    // (the question shows [y/N]); false at the input's end or once `interrupted` is set.
    bool AskYes(const std::string& question, const std::atomic<bool>& interrupted) const;

    // A message box's text: said as Say says it, unless the command's result names the same
    // text (TakeBox), which then says it once, on standard error. Held until the next output.
    void SayBox(const std::string& text) const;
    // True when `message` is the text of the box still held: the box is dropped, its text left
    // to the caller. Otherwise the box is said now.
    bool TakeBox(const std::string& message) const;

    // The gamepad is being written: what the command is for is the update, not its words, so
    // a standard output closed before or after (`| head -1`) does not change its outcome, whose
    // result then goes to standard error.
    void TransferBegins() const { m_bTransferBegun = true; }
    bool TransferBegun() const { return m_bTransferBegun; }
    // Why the first failed write to standard output failed; empty while none has.
    const std::string& StdoutFailure() const { return m_stdoutFailure; }

private:
    void Flush(std::FILE* stream) const;
    void SayHeldBox() const;

    bool m_bJson;
    mutable std::string m_heldBox;
    mutable std::string m_stdoutFailure;
    mutable bool m_bTransferBegun = false;
};

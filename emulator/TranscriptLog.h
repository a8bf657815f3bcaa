#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A JSON-lines record of every report the emulated gamepad received and sent, and of what
// happened on the bus. Each line is flushed as it is written. Without times, two runs of the
// same exchange give the same file, fit for golden transcripts.
class CTranscriptLog {
public:
    using Clock = std::chrono::steady_clock;

    // False with a reason when the file cannot be created.
    bool Open(const std::string& path, bool withTimes, Clock::time_point start, std::string& error);
    void Close() { m_file.reset(); }
    bool IsOpen() const { return m_file != nullptr; }

    // `note` says why a report was ignored or refused; empty when it was accepted.
    void Received(Clock::time_point at, const uint8_t* data, size_t length,
                  const std::string& command, const std::string& note);
    // `fault` names the fault that shaped the report; empty for a plain reply.
    void Sent(Clock::time_point at, const uint8_t* data, size_t length, const std::string& command,
              uint16_t status, const std::string& fault);
    void Event(Clock::time_point at, const std::string& what);

private:
    std::string Begin(Clock::time_point at, const char* direction) const;
    void End(std::string& line);

    struct CFileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, CFileCloser> m_file;
    bool m_withTimes = true;
    Clock::time_point m_start;
};

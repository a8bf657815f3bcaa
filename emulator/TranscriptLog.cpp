/*
 * Builds each record as one JSON object in a string and writes it whole as a single line. Begin
 * opens the object with the optional time and the direction, Received, Sent and Event add their
 * own fields, and End closes, writes and flushes it. Each public writer returns at once while no
 * file is open, so logging into a log that was never opened, or was closed, costs only that check.
 */
#include "emulator/TranscriptLog.h"

#include <cerrno>
#include <cstring>

#include "emulator/EmulatorFile.h"

namespace {

// Two lowercase digits per byte, high nibble first: bytes 0x0A 0xF3 give "0af3", and a zero length
// gives an empty string.
std::string Hex(const uint8_t* data, size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned{static_cast<uint8_t>(c)});
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace

bool CTranscriptLog::Open(const std::string& path, bool withTimes, Clock::time_point start,
                          std::string& error) {
    m_file.reset(OpenFileForWriting(path));
    if (!m_file) {
        error = "cannot create the log " + path + ": " + std::strerror(errno);
        return false;
    }
    m_withTimes = withTimes;
    m_start = start;
    return true;
}

std::string CTranscriptLog::Begin(Clock::time_point at, const char* direction) const {
    std::string line = "{";
    if (m_withTimes) {
        // Milliseconds since the start given to Open, with three decimals: 1.5 ms after it is
        // written "t_ms":1.500.
        const std::chrono::duration<double, std::milli> since = at - m_start;
        char time[32];
        std::snprintf(time, sizeof time, "\"t_ms\":%.3f,", since.count());
        line += time;
    }
    return line + "\"dir\":\"" + direction + "\"";
}

void CTranscriptLog::End(std::string& line) {
    line += "}\n";
    std::fwrite(line.data(), 1, line.size(), m_file.get());
    std::fflush(m_file.get());
}

void CTranscriptLog::Received(Clock::time_point at, const uint8_t* data, size_t length,
                              const std::string& command, const std::string& note) {
    if (!m_file) {
        return;
    }
    std::string line = Begin(at, "in");
    line += ",\"hex\":\"" + Hex(data, length) + "\"";
    // cmd and note appear only when non-empty, while Sent always writes cmd and status.
    if (!command.empty()) {
        line += ",\"cmd\":" + Quoted(command);
    }
    if (!note.empty()) {
        line += ",\"note\":" + Quoted(note);
    }
    End(line);
}

void CTranscriptLog::Sent(Clock::time_point at, const uint8_t* data, size_t length,
                          const std::string& command, uint16_t status, const std::string& fault) {
    if (!m_file) {
        return;
    }
    std::string line = Begin(at, "out");
    line += ",\"hex\":\"" + Hex(data, length) + "\",\"cmd\":" + Quoted(command) +
            ",\"status\":" + std::to_string(status);
    if (!fault.empty()) {
        line += ",\"fault\":" + Quoted(fault);
    }
    End(line);
}

void CTranscriptLog::Event(Clock::time_point at, const std::string& what) {
    if (!m_file) {
        return;
    }
    std::string line = Begin(at, "event");
    line += ",\"what\":" + Quoted(what);
    End(line);
}

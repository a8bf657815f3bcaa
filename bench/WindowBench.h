#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "bench/Figures.h"

class CTempFolder;

// A private X server (Xvfb) on a display number that it finds free itself (-displayfd), for
// the window figures; stopped when the object goes.
class CXvfb {
public:
    CXvfb();
    ~CXvfb();
    CXvfb(const CXvfb&) = delete;
    CXvfb& operator=(const CXvfb&) = delete;

    // Starts the server and waits until it takes connections, checked with one of ours. False
    // with a reason (what the server said) if not.
    bool Start(std::string& error);
    // ":N"
    std::string Display() const;

private:
    bool StartOnce(std::string& error);

    std::unique_ptr<CTempFolder> m_logDir;  // the server's output, for the reason of a failure
    pid_t m_pid = -1;
    int m_display = -1;
};

struct CWindowFigures {
    CSamples startMs;       // from the program's start to its window mapped on the screen
    CSamples rssKiB;        // resident memory of the idle window
    CSamples idleCpuMs;     // user + system CPU of the idle window over the idle time
    CSamples idleSwitches;  // context switches of all its threads over the idle time
    std::string failure;
};

struct CWindowRuns {
    int starts = 5;       // start-up times measured
    int idleRuns = 3;     // of those starts, how many also measure the idle window
    int settleMs = 3000;  // from the window shown to the idle measurement
    int idleMs = 10000;   // the idle time
};

// Starts `program` on the server again and again, closing its window each time as a user does.
CWindowFigures MeasureWindow(const CXvfb& server, const std::string& program,
                             const CWindowRuns& runs);

/*
 * Measures a windowed program on a private Xvfb server: the time from spawning it until a
 * top-level window titled "Kestrix Update" is mapped, and, on the first idleRuns starts, its
 * resident memory, CPU time and context switches while idle. CXvfb starts the server with
 * -displayfd and makes up to three attempts when a start fails, for example when the reported
 * display takes no connection. MeasureWindow spawns the program again and again with DISPLAY set
 * there. It watches for the map with CMapWatcher, asks the window to close as the close box would,
 * and waits for the exit before the next start. The figures come from /proc.
 */
#include "bench/WindowBench.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "common/TempFolder.h"

// The inherited environment that Spawn copies and amends.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kTitlePrefix = "Kestrix Update";

// A child process with argv and extra environment; its output goes to `logPath`.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& setEnv,
            const std::string& logPath, int passFd, std::string& error) {
    // Inherited variables that setEnv names are dropped (matched up to and including '=') before
    // setEnv is appended, so "DISPLAY=:5" replaces an inherited "DISPLAY=:0" instead of joining
    // it.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& set : setEnv) {
            replaced =
                replaced || entry.compare(0, set.find('=') + 1, set, 0, set.find('=') + 1) == 0;
        }
        if (!replaced) {
            env.push_back(entry);
        }
    }
    env.insert(env.end(), setEnv.begin(), setEnv.end());
    // These pointers point into args and env, which stay alive until posix_spawnp returns.
    std::vector<char*> argv;
    std::vector<char*> envp;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (const std::string& e : env) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child gets no input, and stdout is appended to logPath with stderr duplicated onto it,
    // so both land in one log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (passFd >= 0) {
        // The dup2 target 3 has no close-on-exec, so it survives exec even though passFd is
        // close-on-exec; Xvfb's -displayfd 3 writes there.
        posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    }
    pid_t pid = -1;
    // posix_spawnp searches PATH and returns an error number instead of setting errno, hence
    // strerror(failed).
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        error = "cannot start " + args[0] + ": " + std::strerror(failed);
        return -1;
    }
    return pid;
}

// Waits up to `limit` for the child to end; false if it did not.
bool WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
    // Polls every 10 ms without blocking. ECHILD counts as ended, which covers a child already
    // reaped elsewhere, as WaitForWindow's waitpid does.
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) {
            return true;
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// SIGTERM first with 5 s to exit, then SIGKILL and another wait to reap it.
void Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    if (!WaitForExit(pid, std::chrono::seconds(5))) {
        ::kill(pid, SIGKILL);
        WaitForExit(pid, std::chrono::seconds(5));
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A "Name:  value" line of /proc/PID/status (or of a task's status).
int64_t StatusField(const std::string& status, const std::string& name) {
    // Searching with the leading newline matches the name only at a line start. atoll skips the
    // spaces and stops at the unit, so "VmRSS:   1234 kB" gives 1234, and a missing name gives -1.
    const size_t at = status.find("\n" + name + ":");
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + name.size() + 2);
}

// User plus system CPU time of the whole process, in clock ticks.
int64_t CpuTicks(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may itself hold spaces or ')', so fields are counted only
    // after the last ')'.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) {
        return -1;
    }
    // end + 2 skips the ')' and the space after it, landing on the state field.
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    int64_t utime = -1;
    int64_t stime = -1;
    // From the state (field 3) on; utime is field 14, stime 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            utime = std::atoll(field.c_str());
        } else if (index == 15) {
            stime = std::atoll(field.c_str());
        }
    }
    // -1 when either field is missing, as when the process has already gone.
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

// Context switches of every thread of the process so far.
int64_t ContextSwitches(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // Each thread has its own status under task/, so the sum covers the threads alive now.
    DIR* dir = ::opendir(tasks.c_str());
    if (dir == nullptr) {
        return -1;
    }
    int64_t total = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string status = ReadFile(tasks + "/" + entry->d_name + "/status");
        // A thread that ends between readdir and the read gives -1, clamped to 0 so it adds
        // nothing.
        total += std::max<int64_t>(0, StatusField(status, "voluntary_ctxt_switches")) +
                 std::max<int64_t>(0, StatusField(status, "nonvoluntary_ctxt_switches"));
    }
    ::closedir(dir);
    return total;
}

// Watches the X server for top-level windows being mapped.
class CMapWatcher {
public:
    explicit CMapWatcher(const std::string& display) {
        // On a connection error the constructor returns with m_bOk false, and the destructor still
        // disconnects the connection object.
        m_connection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // SubstructureNotify on the root delivers a MapNotify for each child of the root, that is,
        // each top-level window.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        // Interned once: the title atom for matching and the two atoms for the close message.
        m_netWmName = Atom("_NET_WM_NAME");
        m_protocols = Atom("WM_PROTOCOLS");
        m_deleteWindow = Atom("WM_DELETE_WINDOW");
        xcb_flush(m_connection);
        m_bOk = true;
    }
    ~CMapWatcher() { xcb_disconnect(m_connection); }
    CMapWatcher(const CMapWatcher&) = delete;
    CMapWatcher& operator=(const CMapWatcher&) = delete;

    bool IsOk() const { return m_bOk; }

    // Waits for a top-level window titled "Kestrix Update..." to be mapped; 0 when the
    // program ends (`exited` is then set) or `deadline` passes first.
    xcb_window_t WaitForWindow(pid_t pid, Clock::time_point deadline, bool& exited) {
        // Windows mapped before they had a matching title; their property changes are watched from
        // then on.
        std::set<xcb_window_t> untitled;
        pollfd entry{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (Clock::now() < deadline) {
            // Every queued event is drained before the exit check and the 20 ms poll, so a map
            // that arrived meanwhile is not missed.
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const xcb_window_t window = Examine(event, untitled);
                std::free(event);
                if (window != 0) {
                    return window;
                }
            }
            // This waitpid reaps a child that has ended, so the caller must not Stop it
            // afterwards.
            exited = ::waitpid(pid, nullptr, WNOHANG) == pid;
            if (exited || xcb_connection_has_error(m_connection)) {
                return 0;
            }
            ::poll(&entry, 1, 20);
        }
        return 0;
    }

    // Asks the window to close, as the close box does.
    void Close(xcb_window_t window) {
        // A format-32 WM_PROTOCOLS message carrying WM_DELETE_WINDOW, the one a window manager
        // sends for the close box. It goes straight to the window with an empty event mask, so
        // only the window's owner receives it.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = m_protocols;
        message.data.data32[0] = m_deleteWindow;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }

private:
    // A synchronous round trip, giving XCB_ATOM_NONE when the server sends no reply.
    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    // Reads up to 256 32-bit units (1024 bytes) of any type; an absent property gives an empty
    // string.
    std::string Property(xcb_window_t window, xcb_atom_t property) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        std::string value;
        if (reply != nullptr) {
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return value;
    }

    bool Titled(xcb_window_t window) {
        // _NET_WM_NAME is tried first, then the older WM_NAME. The match is on the prefix, so
        // "Kestrix Update - x" counts.
        std::string title = Property(window, m_netWmName);
        if (title.empty()) {
            title = Property(window, XCB_ATOM_WM_NAME);
        }
        return title.rfind(kTitlePrefix, 0) == 0;
    }

    // The window that this event shows mapped with our title, else 0. A window mapped before
    // its title is set is watched until it gets one.
    xcb_window_t Examine(const xcb_generic_event_t* event, std::set<xcb_window_t>& untitled) {
        // The top bit marks events sent with SendEvent; masking it treats them like the server's
        // own.
        switch (event->response_type & 0x7F) {
            case XCB_MAP_NOTIFY: {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                // Override-redirect windows such as menus and tooltips bypass the window manager
                // and are not the top-level window sought.
                if (map->override_redirect) {
                    return 0;
                }
                if (Titled(map->window)) {
                    return map->window;
                }
                // Asking for PropertyNotify before checking again closes the gap: a title set
                // after this request arrives as an event, and one set before it is caught by the
                // second check.
                const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(m_connection, map->window, XCB_CW_EVENT_MASK, &mask);
                xcb_flush(m_connection);
                untitled.insert(map->window);
                // The title may have come between the event and the request.
                return Titled(map->window) ? map->window : 0;
            }
            case XCB_PROPERTY_NOTIFY: {
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                // Only windows already seen mapped count, so a title change on any other window is
                // ignored.
                return untitled.count(change->window) && Titled(change->window) ? change->window
                                                                                : 0;
            }
            default:
                return 0;
        }
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_deleteWindow = XCB_ATOM_NONE;
    bool m_bOk = false;
};

// Reads the idle window's memory, CPU and context switches over `runs.idleMs`.
void MeasureIdle(pid_t pid, const CWindowRuns& runs, CWindowFigures& figures) {
    // settleMs lets start-up work die down before the idle span begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(runs.settleMs));
    const int64_t cpuBefore = CpuTicks(pid);
    const int64_t switchesBefore = ContextSwitches(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(runs.idleMs));
    const int64_t cpuAfter = CpuTicks(pid);
    const int64_t switchesAfter = ContextSwitches(pid);
    // VmRSS, in kB, read once after the idle span.
    const int64_t rss = StatusField(ReadFile("/proc/" + std::to_string(pid) + "/status"), "VmRSS");
    if (cpuBefore < 0 || cpuAfter < 0 || rss < 0) {
        figures.failure = "cannot read the program's figures from /proc";
        return;
    }
    figures.rssKiB.Add(static_cast<double>(rss));
    // Ticks become milliseconds through the tick rate: 3 ticks at 100 per second give 30 ms.
    figures.idleCpuMs.Add(static_cast<double>(cpuAfter - cpuBefore) * 1000.0 /
                          static_cast<double>(::sysconf(_SC_CLK_TCK)));
    figures.idleSwitches.Add(static_cast<double>(switchesAfter - switchesBefore));
}

}  // namespace

// The log folder lives as long as the server object, so the Xvfb log can still be quoted in
// errors.
CXvfb::CXvfb() : m_logDir(std::make_unique<CTempFolder>("kestrix-bench")) {}

CXvfb::~CXvfb() {
    // Positive only while a started server has not been seen to end.
    if (m_pid > 0) {
        Stop(m_pid);
    }
}

std::string CXvfb::Display() const {
    char name[16];
    // A display name has the form ":N", e.g. ":5".
    std::snprintf(name, sizeof name, ":%d", m_display);
    return name;
}

bool CXvfb::Start(std::string& error) {
    // A server can lose its number to another one started at the same moment by a tool that
    // picks the number before starting (xvfb-run -a): then start another.
    constexpr int kAttempts = 3;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (StartOnce(error)) {
            return true;
        }
        // A negative pid means Spawn failed, so another attempt would fail the same way; 0 means
        // the server ended by itself and there is nothing to stop.
        if (m_pid < 0) {
            return false;  // Xvfb cannot be started at all
        }
        if (m_pid > 0) {
            Stop(m_pid);
        }
        m_pid = -1;
        m_display = -1;
    }
    return false;
}

bool CXvfb::StartOnce(std::string& error) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    // Above the descriptors the child sets up (0 to 3), so that none of them replaces another.
    const int readFd = ::fcntl(pipeFds[0], F_DUPFD_CLOEXEC, 10);
    const int writeFd = ::fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 10);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    if (readFd < 0 || writeFd < 0) {
        error = std::string("cannot move a pipe: ") + std::strerror(errno);
        ::close(readFd);
        ::close(writeFd);
        return false;
    }
    // -displayfd: the server takes the first display number it can listen on itself and
    // writes it, with a newline, once it takes connections.
    const std::string log = m_logDir->IsValid() ? m_logDir->File("xvfb.log") : "/dev/null";
    m_pid = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-dpi", "96",
                   "-nolisten", "tcp", "-noreset"},
                  {}, log, writeFd, error);
    ::close(writeFd);
    // The write end was closed just before, so the read end sees end-of-file once Xvfb closes its
    // copy or exits.
    if (m_pid < 0) {
        ::close(readFd);
        error += " (Debian package xvfb)";
        return false;
    }
    std::string number;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    // Reads until a newline arrives or 20 s pass, polling 100 ms at a time so the deadline is
    // checked often.
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd entry{readFd, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0) {
            continue;
        }
        char chunk[16];
        const ssize_t got = ::read(readFd, chunk, sizeof chunk);
        if (got <= 0) {
            break;  // the server ended or closed the descriptor without a number
        }
        number.append(chunk, static_cast<size_t>(got));
    }
    ::close(readFd);
    const size_t end = number.find('\n');
    // Accepts only digits followed by a newline, e.g. "7\n"; an empty number or any other
    // character before the newline fails.
    if (end == std::string::npos || end == 0 || number.find_first_not_of("0123456789") != end) {
        const bool ended = ::waitpid(m_pid, nullptr, WNOHANG) == m_pid;
        if (ended) {
            m_pid = 0;  // nothing left to stop
        }
        error = std::string("Xvfb gave no display number ") +
                (ended ? "and ended" : "within 20 s") + "; it said: " + ReadFile(log);
        return false;
    }
    m_display = std::atoi(number.c_str());
    // Only a server that takes our connection is ours to measure on.
    xcb_connection_t* connection = xcb_connect(Display().c_str(), nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!connected) {
        error = "cannot connect to the X server " + Display() +
                " that Xvfb said it listens on; it said: " + ReadFile(log);
        return false;
    }
    return true;
}

CWindowFigures MeasureWindow(const CXvfb& server, const std::string& program,
                             const CWindowRuns& runs) {
    CWindowFigures figures;
    // One watcher connection serves every start, so the root's event mask is set once.
    CMapWatcher watcher(server.Display());
    if (!watcher.IsOk()) {
        figures.failure = "cannot connect to the X server " + server.Display();
        return figures;
    }
    const CTempFolder dir("kestrix-bench");
    // Every start appends to the same log, which is quoted on failure.
    const std::string log = dir.IsValid() ? dir.File("program.log") : "/dev/null";
    for (int run = 0; run < runs.starts; ++run) {
        const Clock::time_point start = Clock::now();
        // These override inherited values, so the program shows its window on this server through
        // xcb.
        const pid_t pid = Spawn({program}, {"DISPLAY=" + server.Display(), "QT_QPA_PLATFORM=xcb"},
                                log, -1, figures.failure);
        if (pid < 0) {
            return figures;
        }
        bool exited = false;
        const xcb_window_t window =
            watcher.WaitForWindow(pid, start + std::chrono::seconds(60), exited);
        // The time runs from before the spawn to the moment the map was seen, so it includes
        // process creation.
        const std::chrono::duration<double, std::milli> took = Clock::now() - start;
        if (window == 0) {
            // A program that exited was already reaped by WaitForWindow, so only a live one is
            // stopped.
            if (!exited) {
                Stop(pid);
            }
            figures.failure = std::string(exited ? "the program ended" : "no window within 60 s") +
                              " before its window was shown; it said: " + ReadFile(log);
            return figures;
        }
        figures.startMs.Add(took.count());
        // Only the first idleRuns starts are measured idle; the rest count only towards startMs.
        if (run < runs.idleRuns) {
            MeasureIdle(pid, runs, figures);
        }
        watcher.Close(window);
        // A program that does not exit when asked to close is stopped and the measurement fails.
        if (!WaitForExit(pid, std::chrono::seconds(10))) {
            Stop(pid);
            figures.failure = "the window did not close when asked";
            return figures;
        }
        // MeasureIdle reports /proc failures through figures.failure; checking only here lets the
        // program close first.
        if (!figures.failure.empty()) {
            return figures;
        }
    }
    return figures;
}

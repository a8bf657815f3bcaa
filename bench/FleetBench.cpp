/*
 * Measures a flash of many emulated gamepads at once: it writes one package, starts one emulator
 * process per gamepad on a private bus directory, waits for their sockets, then runs the
 * command-line flasher against all of them. The flasher's wall time and its user and system time
 * come from wait4, and each emulator's transcript gives its pace in frames per block. Any failure
 * stops the emulators already started and comes back as text in the result.
 */
#include "bench/FleetBench.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "common/TempFolder.h"
#include "package/PackageWriter.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kProductId = 0x1A5C;
constexpr uint32_t kStartAddress = 0x1000;

// A child process whose output goes to `logPath`; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& args, const std::string& logPath) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads nothing, and its stdout and stderr both go to the log, created with mode
    // 0600 and emptied first.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // argv[0] must be a full path because posix_spawn does not search PATH; the strings in args
    // outlive the call, which the const_cast relies on.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

void StopAll(const std::vector<pid_t>& pids) {
    // All are signalled before any is awaited, so they shut down in parallel, and each one is
    // reaped.
    for (pid_t pid : pids) {
        ::kill(pid, SIGTERM);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

size_t SocketsOn(const std::string& bus) {
    size_t count = 0;
    if (DIR* dir = ::opendir(bus.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // Only names longer than ".sock" itself count; a missing directory counts 0.
            count += name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0;
        }
        ::closedir(dir);
    }
    return count;
}

// Frames (1 ms each) from one data request's arrival at the gamepad to the next one's, over
// the whole transfer: the pace at which the host keeps this gamepad busy.
double FramesPerBlock(const std::string& transcript) {
    std::ifstream in(transcript);
    std::string line;
    double first = -1;
    double last = -1;
    size_t count = 0;
    while (std::getline(in, line)) {
        const size_t at = line.find("\"t_ms\":");
        if (at == std::string::npos ||
            line.find("\"cmd\":\"CMD_WRITE_DATA\"") == std::string::npos ||
            line.find("\"dir\":\"in\"") == std::string::npos) {
            continue;
        }
        // Skips the seven characters of "t_ms": and floors the time to a whole frame.
        last = std::floor(std::strtod(line.c_str() + at + 7, nullptr));
        first = first < 0 ? last : first;
        ++count;
    }
    // Requests at 10, 13, 16 and 22 ms give (22 - 10) / 3 = 4 frames; fewer than two requests give
    // 0.
    return count > 1 ? (last - first) / static_cast<double>(count - 1) : 0;
}

}  // namespace

CFleetResult RunFleet(const std::string& toolsDir, int gamepads, uint32_t imageSize) {
    CFleetResult result;
    // Rounds up: 100 bytes give (100 + 45) / 46 = 3 blocks.
    result.blocks = (imageSize + 45) / 46;
    const CTempFolder dir("kestrix-bench-fleet");
    const std::string bus = dir.File("bus");
    const std::string package = dir.File("firmware.dat");
    if (!dir.IsValid() || ::mkdir(bus.c_str(), 0700) != 0) {
        result.failure = "cannot make a temporary bus directory";
        return result;
    }
    CPackageWriter records;
    records.Add(kProductId, imageSize, 257, 0, kStartAddress, 2);
    if (!records.Write(package, &result.failure)) {
        return result;
    }
    std::vector<pid_t> emulators;
    for (int i = 0; i < gamepads; ++i) {
        const std::string name = "pad" + std::to_string(i);
        // Each emulator gets its own name, location and transcript, so the per-gamepad figures can
        // be read back by index.
        const pid_t pid = Spawn({toolsDir + "/emulator/kestrix-gamepad-emu", "--bus", bus, "--name",
                                 name, "--location", "1-" + std::to_string(i + 1), "--version",
                                 "123", "--frame-clock", "--log", dir.File(name + ".jsonl")},
                                dir.File(name + ".out"));
        if (pid < 0) {
            StopAll(emulators);
            result.failure = "cannot start kestrix-gamepad-emu in " + toolsDir + "/emulator";
            return result;
        }
        emulators.push_back(pid);
    }
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
    // After 10 s the flash starts with whatever sockets exist by then.
    while (SocketsOn(bus) < static_cast<size_t>(gamepads) && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The clock starts only once the emulators are listening, so their start-up stays out of
    // wallSeconds.
    const Clock::time_point start = Clock::now();
    const pid_t flash =
        Spawn({toolsDir + "/cli/kestrix-flash", "flash", package, "--all", "--yes", "--bus", bus,
               "--no-history"},  // emulated gamepads have no place in the user's history
              dir.File("flash.out"));
    int status = -1;
    rusage usage{};
    // wait4 both reaps the flasher and returns its resource use, which covers that process and not
    // the emulators, which are not its children.
    if (flash < 0 || ::wait4(flash, &status, 0, &usage) != flash) {
        StopAll(emulators);
        result.failure = "cannot run kestrix-flash in " + toolsDir + "/cli";
        return result;
    }
    result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    result.systemSeconds = seconds(usage.ru_stime);
    result.cpuSeconds = seconds(usage.ru_utime) + result.systemSeconds;
    // The emulators are stopped before the exit status is judged, so both the failure and the
    // success path leave none running.
    StopAll(emulators);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream out(dir.File("flash.out"));
        std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
        result.failure = "flash --all did not update every gamepad: " + text;
        return result;
    }
    for (int i = 0; i < gamepads; ++i) {
        result.frames.push_back(FramesPerBlock(dir.File("pad" + std::to_string(i) + ".jsonl")));
    }
    return result;
}

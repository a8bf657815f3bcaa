// kestrix-bench: how fast the updater moves an image over the USB frame model, what the host
// spends per block, how long identification and start-up take, what the idle window costs,
// and how fast a package is searched. Prints one figure per line: "name: value unit", the
// median of several runs with the smallest and largest value.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "bench/Figures.h"
#include "bench/FleetBench.h"
#include "bench/IdentifyBench.h"
#include "bench/LookupBench.h"
#include "bench/QtWindowBench.h"
#include "bench/TransferBench.h"
#include "bench/WindowBench.h"
#include "protocol/CommandFrame.h"

namespace {

// The names that --only accepts, and also the default set of sections, so a run without --only
// measures all seven.
const std::set<std::string> kSections = {"transfer", "host",   "qt",   "identify",
                                         "window",   "lookup", "fleet"};

// Settings after parsing. An empty appDir means no --app-dir was given, and main then fills it
// from DefaultAppDir.
struct CBenchOptions {
    int runs = 5;
    int idleSeconds = 10;
    std::set<std::string> sections = kSections;
    std::string appDir;
};

// Printed to stdout for --help, and to stderr after the message for bad usage.
constexpr const char* kUsage =
    "Usage: kestrix-bench [--runs N] [--only SECTIONS] [--idle-seconds S] [--app-dir DIR]\n"
    "\n"
    "Measures the updater and prints one figure per line, the median of several runs.\n"
    "\n"
    "  --runs N          runs per figure (default 5; 1 to 50)\n"
    "  --only SECTIONS   comma-separated, of: transfer (the update on the USB frame model),\n"
    "                    host (the host's cost per block with an instant gamepad), qt (both\n"
    "                    through the update window itself, when built), identify,\n"
    "                    window (start-up, memory and idle CPU of the windows under Xvfb),\n"
    "                    lookup (finding a record in a package), fleet (one flash --all\n"
    "                    to 1, 4, 8, 16 and 32 gamepads in processes of their own);\n"
    "                    default all\n"
    "  --idle-seconds S  how long the idle window is watched (default 10; 1 to 600)\n"
    "  --app-dir DIR     where kestrix-update and kestrix-update-demo are (default: the\n"
    "                    ui/qt folder of this build)\n";

// Accepts only a whole decimal string inside [low, high] and leaves value untouched on failure. ""
// fails because end stays at text, and "7x" fails because end points at 'x'. A number too large
// for long is clamped by strtol to LONG_MAX, which is above high, so it is rejected as well.
bool ParseCount(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < low || number > high) {
        return false;
    }
    value = static_cast<int>(number);
    return true;
}

// Replaces the default set rather than adding to it, and repeated names collapse in the set.
// "transfer,,host" fails on the empty item between the commas. A trailing comma passes, because
// getline yields nothing after it. An empty list leaves the set empty and is rejected.
bool ParseSections(const std::string& list, std::set<std::string>& sections, std::string& message) {
    sections.clear();
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (kSections.count(item) == 0) {
            message = "unknown section '" + item + "'";
            return false;
        }
        sections.insert(item);
    }
    if (sections.empty()) {
        message = "--only needs at least one section";
        return false;
    }
    return true;
}

// 0: parsed; 1: help shown; 2: bad usage (message says why).
int ParseOptions(int argc, char** argv, CBenchOptions& options, std::string& message) {
    // Every option takes the next argument as its value, and a later repeat overwrites an earlier
    // one. --help returns at once, so "--help --bogus" shows help, while "--bogus --help" is bad
    // usage.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            return 1;
        }
        if (arg != "--runs" && arg != "--only" && arg != "--idle-seconds" && arg != "--app-dir") {
            message = "unknown option '" + arg + "'";
            return 2;
        }
        // Checked only after the name is known, so an unknown option is reported as unknown even
        // when it is last.
        if (i + 1 >= argc) {
            message = arg + " needs a value";
            return 2;
        }
        const char* value = argv[++i];
        if (arg == "--runs" && !ParseCount(value, 1, 50, options.runs)) {
            message = "--runs needs a number from 1 to 50, not '" + std::string(value) + "'";
            return 2;
        }
        if (arg == "--idle-seconds" && !ParseCount(value, 1, 600, options.idleSeconds)) {
            message =
                "--idle-seconds needs a number from 1 to 600, not '" + std::string(value) + "'";
            return 2;
        }
        // ParseSections writes its own message.
        if (arg == "--only" && !ParseSections(value, options.sections, message)) {
            return 2;
        }
        if (arg == "--app-dir") {
            options.appDir = value;
        }
    }
    return 0;
}

// Returns the load averages as text, or an empty string when /proc/loadavg cannot be opened or
// read. The "e" mode asks glibc for close-on-exec.
std::string LoadAverage() {
    char text[64] = {};
    if (std::FILE* file = std::fopen("/proc/loadavg", "re")) {
        if (std::fgets(text, sizeof text, file) == nullptr) {
            text[0] = '\0';
        }
        std::fclose(file);
    }
    std::string load(text);
    // The first three fields: the 1, 5 and 15 minute averages.
    size_t end = 0;
    // The search starts one past the previous space. For "0.52 0.58 0.59 1/389 12345" the spaces
    // found are at 4, 9 and 14, giving "0.52 0.58 0.59". If there are fewer spaces, end becomes
    // npos and the whole line is kept.
    for (int field = 0; field < 3 && end != std::string::npos; ++field) {
        end = load.find(' ', end + (field > 0));
    }
    return load.substr(0, end);
}

// Whole KiB, truncated: 131072 gives "128 KiB" and 1500 gives "1 KiB".
std::string SizeName(uint32_t bytes) {
    return std::to_string(bytes / 1024) + " KiB";
}

// Nearest-rank percentile on a sorted copy, so the caller's order is kept. The index is
// floor(share × n), capped at the last element. With 100 values, 0.5 picks index 50, 0.99 picks 99
// (the largest), and 1.0 gives 100, which is capped to 99. An empty input gives 0.
double Percentile(std::vector<int64_t> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * values.size()));
    return static_cast<double>(values[at]);
}

// 0 for no values, so a run without samples adds 0 rather than dividing by zero.
double Mean(const std::vector<int64_t>& values) {
    if (values.empty()) {
        return 0;
    }
    int64_t sum = 0;
    for (int64_t v : values) {
        sum += v;
    }
    return static_cast<double>(sum) / static_cast<double>(values.size());
}

// Where the frames of one transfer went, block by block, on the gamepad's frame grid.
struct CBlockAnalysis {
    std::vector<int64_t> hostNs;  // from a reply read to the next block written
    double linkFrames = 0;        // mean frames from a block written to its reply read (model: 2)
    double hostFrames = 0;        // mean frames from a reply read to the next block written
    int missedFrames = 0;         // blocks whose next request went out in a later frame
};

// Times are turned into 1 ms frame numbers counted from frameOrigin. Each answered block k is then
// paired with the write of block k+1. Example: block written at 3.4 ms (frame 3), reply read at
// 5.1 (frame 5), next block written at 5.3 (frame 5): link 2 frames, host 0, not missed. A next
// write at 6.0 would give host 1 and count one missed frame. The means divide by the answered
// pairs, not by all blocks.
CBlockAnalysis AnalyseBlocks(const CTransferResult& result) {
    using namespace std::chrono;
    // floor, unlike duration_cast, rounds toward minus infinity, so a time just before the origin
    // falls in frame -1 rather than 0.
    const auto frameOf = [&](steady_clock::time_point t) {
        return floor<milliseconds>(t - result.frameOrigin).count();
    };
    CBlockAnalysis analysis;
    const auto& blocks = result.probe.blocks;
    int64_t linkFrames = 0;
    int64_t hostFrames = 0;
    // The last block has no next write and is left out. An empty list also gives no iterations,
    // because k + 1 < 0 is false.
    for (size_t k = 0; k + 1 < blocks.size(); ++k) {
        const auto read = blocks[k].replyRead;
        // A default time_point means no reply was read for this block.
        if (read == steady_clock::time_point{}) {
            continue;  // unanswered: sent again
        }
        analysis.hostNs.push_back(duration_cast<nanoseconds>(blocks[k + 1].written - read).count());
        linkFrames += frameOf(read) - frameOf(blocks[k].written);
        const int64_t late = frameOf(blocks[k + 1].written) - frameOf(read);
        hostFrames += late;
        analysis.missedFrames += late > 0 ? 1 : 0;
    }
    // With no answered pair the means stay 0 instead of dividing by zero.
    if (!analysis.hostNs.empty()) {
        const auto count = static_cast<double>(analysis.hostNs.size());
        analysis.linkFrames = static_cast<double>(linkFrames) / count;
        analysis.hostFrames = static_cast<double>(hostFrames) / count;
    }
    return analysis;
}

// The transfers of one setup, `runs` times; false after printing why when one failed.
bool RunTransfers(const CTransferSetup& setup, int runs, FrontEnd frontEnd,
                  std::vector<CTransferResult>& results) {
    // Stops at the first failed run, so a caller that gets false prints no figures for that setup.
    for (int run = 0; run < runs; ++run) {
        CTransferResult result = RunTransfer(setup, frontEnd);
        if (!result.succeeded) {
            PrintRemark("run " + std::to_string(run + 1) + " failed: " + result.failure);
            return false;
        }
        results.push_back(std::move(result));
    }
    return true;
}

// `label` starts every figure's name; it tells the front end when it is not the light view.
bool BenchFrameModel(uint32_t imageSize, int runs, FrontEnd frontEnd, const std::string& label) {
    // Uses the 1 ms frame clock, so a block costs at least 2 ms. For each run: seconds divided by
    // 0.001 and by blocks gives frames per block. Say 0.5 s for 200 blocks: 2.5 frames, and a
    // ratio to the limit of 0.5 / 0.4 = 1.25.
    CTransferSetup setup;
    setup.imageSize = imageSize;
    setup.frameClock = true;
    std::vector<CTransferResult> results;
    if (!RunTransfers(setup, runs, frontEnd, results)) {
        return false;
    }
    const std::string size = SizeName(imageSize);
    CSamples time, frames, ratio, whole, repeats, linkFrames, gamepadFrames, wakeFrames, hostFrames,
        missed, hostMedian, hostP99, hostMax;
    for (const CTransferResult& r : results) {
        const double blocks = r.blocks;
        time.Add(r.probe.Seconds());
        frames.Add(r.probe.Seconds() / 0.001 / blocks);
        ratio.Add(r.probe.Seconds() / (0.002 * blocks));
        whole.Add(r.runSeconds);
        // Data writes beyond one per block are blocks that were sent again.
        repeats.Add(static_cast<double>(r.probe.dataWrites) - blocks);
        const CBlockAnalysis a = AnalyseBlocks(r);
        linkFrames.Add(a.linkFrames);
        const double gamepad = Mean(r.gamepadFrames);
        gamepadFrames.Add(gamepad);
        // The link frames minus the gamepad's own frames leave the time from the reply being sent
        // to the host reading it.
        wakeFrames.Add(a.linkFrames - gamepad);
        hostFrames.Add(a.hostFrames);
        missed.Add(a.missedFrames);
        // Nanoseconds divided by 1000 gives the microseconds printed with "us".
        hostMedian.Add(Percentile(a.hostNs, 0.5) / 1000);
        hostP99.Add(Percentile(a.hostNs, 0.99) / 1000);
        hostMax.Add(Percentile(a.hostNs, 1.0) / 1000);
    }
    // Uses the block count of the first run, since every run uses the same setup. For example, 64
    // blocks gives a limit of 0.128 s.
    const double limit = results.front().blocks * 0.002;
    char limitText[32];
    std::snprintf(limitText, sizeof limitText, "limit %.3f s", limit);
    PrintValue(label + "blocks in " + size, results.front().blocks, "", 0);
    PrintFigure(label + "transfer " + size + " time", time, "s", 3, limitText);
    PrintFigure(label + "transfer " + size + " frames per block", frames, "", 3,
                GoalAtMost(frames.Median(), 2.05, 2) + "; the limit is 2.00");
    PrintFigure(label + "transfer " + size + " ratio to the limit", ratio, "", 3);
    PrintFigure(label + "transfer " + size + " blocks sent again", repeats, "", 0);
    PrintFigure(label + "update " + size + " click to success box", whole, "s", 3,
                "with the gamepad's erase, the finish and the restart");
    PrintFigure(label + "frames per block " + size + ", request written to reply read", linkFrames,
                "", 3, "the model gives 2");
    PrintFigure(label + "frames per block " + size + ", the gamepad: request arrived to reply sent",
                gamepadFrames, "", 3, "from its transcript; the model gives 2");
    PrintFigure(label + "frames per block " + size + ", the host waking: reply sent to reply read",
                wakeFrames, "", 3, "the system's scheduling of the update thread");
    PrintFigure(label + "frames per block " + size + ", reply read to next request written",
                hostFrames, "", 3, "the host's share; 0 when it never misses a frame");
    PrintFigure(label + "blocks whose next request missed the frame " + size, missed, "", 0);
    PrintFigure(label + "host work per block " + size + ", median", hostMedian, "us", 1,
                "from the acknowledgement read to the next block written");
    PrintFigure(label + "host work per block " + size + ", 99th percentile", hostP99, "us", 1);
    PrintFigure(label + "host work per block " + size + ", longest", hostMax, "us", 1);
    return true;
}

// Allocations on the sending thread in the blocks whose acknowledgement leaves the progress
// bar where it was, per such block: the steady state of the transfer loop.
double SteadyAllocationsPerBlock(const CTransferResult& result, uint32_t imageSize) {
    // position(k) is the whole percent of the image sent after block k. In a 200-piece image it is
    // (k+1)/2 floored: blocks 0 to 4 give 0, 1, 1, 2, 2. So blocks 2 and 4 leave the bar where it
    // was and count. The allocations between the writes of blocks k and k+1 are the work done on
    // block k's acknowledgement. The loop starts at 1 so that k-1 exists. When every block moves
    // the bar, steady is 0 and the result is 0. The 64-bit arithmetic keeps the product with 100
    // from overflowing.
    const auto& blocks = result.probe.blocks;
    const auto position = [imageSize](size_t block) {
        const uint64_t sent = std::min<uint64_t>((block + 1) * PIECE_SIZE, imageSize);
        return sent * 100 / imageSize;
    };
    uint64_t allocations = 0;
    uint64_t steady = 0;
    for (size_t k = 1; k + 1 < blocks.size(); ++k) {
        if (position(k) == position(k - 1)) {
            allocations += blocks[k + 1].workerAllocations - blocks[k].workerAllocations;
            ++steady;
        }
    }
    return steady == 0 ? 0 : static_cast<double>(allocations) / static_cast<double>(steady);
}

// `windowNote`: what the window thread's allocations are, when known.
bool BenchHostCost(int runs, FrontEnd frontEnd, const std::string& label,
                   const std::string& windowNote) {
    // No frame clock and no latency, so the gamepad answers at once and the figures show only the
    // host's own cost for 128 KiB.
    CTransferSetup setup;
    setup.imageSize = 128 * 1024;
    setup.frameClock = false;
    setup.latencyMs = 0;
    std::vector<CTransferResult> results;
    if (!RunTransfers(setup, runs, frontEnd, results)) {
        return false;
    }
    CSamples rate, workerCpu, windowCpu, processCpu, workerAllocs, steadyAllocs, windowAllocs;
    for (const CTransferResult& r : results) {
        const double blocks = r.blocks;
        rate.Add(blocks / r.probe.Seconds());
        // Nanoseconds divided by 1000 and by blocks gives microseconds per block.
        workerCpu.Add(static_cast<double>(r.probe.workerCpuNs) / 1000 / blocks);
        windowCpu.Add(static_cast<double>(r.probe.windowCpuNs) / 1000 / blocks);
        processCpu.Add(static_cast<double>(r.probe.processCpuNs) / 1000 / blocks);
        workerAllocs.Add(static_cast<double>(r.probe.workerAllocations) / blocks);
        steadyAllocs.Add(SteadyAllocationsPerBlock(r, setup.imageSize));
        windowAllocs.Add(static_cast<double>(r.probe.windowAllocations) / blocks);
    }
    PrintFigure(label + "blocks per second", rate, "blocks/s", 0);
    PrintFigure(label + "CPU per block, update thread", workerCpu, "us", 1,
                "thread CPU time of the thread that sends the blocks");
    PrintFigure(label + "CPU per block, window thread", windowCpu, "us", 1,
                "the view's operations carried out for the update thread");
    PrintFigure(label + "CPU per block, whole process", processCpu, "us", 1,
                "getrusage: includes the emulated gamepad's thread");
    // Judged on the largest run rather than the median, so a single run that allocates shows
    // against the goal of 0.
    PrintFigure(label + "allocations per block, update thread", workerAllocs, "", 3,
                GoalAtMost(workerAllocs.Max(), 0, 0));
    PrintFigure(label + "allocations per block that leaves the bar as it was, update thread",
                steadyAllocs, "", 3, GoalAtMost(steadyAllocs.Max(), 0, 0));
    PrintFigure(label + "allocations per block, window thread", windowAllocs, "", 3,
                GoalAtMost(windowAllocs.Max(), 0, 0) + windowNote);
    return true;
}

// At least 20 samples whatever --runs says. A failure in one clock mode is reported, and the other
// mode still runs.
bool BenchIdentify(int runs) {
    bool ok = true;
    for (const bool frameClock : {true, false}) {
        std::string failure;
        const CSamples samples = TimeIdentification(std::max(runs, 20), frameClock, failure);
        const std::string name =
            frameClock ? "identification, USB frame model" : "identification, instant gamepad";
        if (!failure.empty()) {
            PrintRemark(name + " failed: " + failure);
            ok = false;
            continue;
        }
        PrintFigure(name, samples, "ms", 3, "OpenAndIdentify on the window thread");
    }
    return ok;
}

// If Xvfb cannot start, the whole section is skipped and counts as a failure. The idle runs are
// capped at 3 and never exceed the starts: --runs 5 gives 5 starts and 3 idle runs, and --runs 1
// gives 1 and 1. The settling time keeps its default.
bool BenchWindow(const CBenchOptions& options) {
    CXvfb server;
    std::string error;
    if (!server.Start(error)) {
        PrintRemark("skipped: " + error);
        return false;
    }
    CWindowRuns runs;
    runs.starts = options.runs;
    runs.idleRuns = std::min(options.runs, 3);
    runs.idleMs = options.idleSeconds * 1000;
    bool ok = true;
    for (const char* name : {"kestrix-update", "kestrix-update-demo"}) {
        const std::string program = options.appDir + "/" + name;
        // A program that is missing or not executable is skipped, but it still makes the exit
        // status 1.
        if (::access(program.c_str(), X_OK) != 0) {
            PrintRemark(std::string("skipped ") + name + ": not built at " + program);
            ok = false;
            continue;
        }
        const CWindowFigures f = MeasureWindow(server, program, runs);
        if (!f.failure.empty()) {
            PrintRemark(std::string(name) + " failed: " + f.failure);
            ok = false;
            continue;
        }
        const std::string idle = " over " + std::to_string(options.idleSeconds) + " s idle";
        PrintFigure(std::string(name) + " start to window shown", f.startMs, "ms", 0,
                    "Xvfb; until the window is mapped");
        PrintFigure(std::string(name) + " resident memory, idle", f.rssKiB, "KiB", 0);
        PrintFigure(std::string(name) + " CPU" + idle, f.idleCpuMs, "ms", 0,
                    "utime+stime, 10 ms ticks; goal about 0");
        PrintFigure(std::string(name) + " context switches" + idle, f.idleSwitches, "", 0,
                    "all threads; a polling loop shows here");
    }
    return ok;
}

bool BenchLookup(int runs) {
    bool ok = true;
    const struct {
        const char* name;
        uint64_t bytes;
        int lookups;
    } cases[] = {{"package lookup, 9 records in 1 MiB", 1 << 20, 2000},
                 {"package lookup, 9 records in 100 MiB", 100ull << 20, 2000}};
    for (const auto& c : cases) {
        std::string failure;
        const CSamples samples = TimeLookup(c.bytes, runs, c.lookups, failure);
        if (!failure.empty()) {
            PrintRemark(std::string(c.name) + " failed: " + failure);
            ok = false;
            continue;
        }
        PrintFigure(c.name, samples, "us", 1, "FindFirmwareRecord, the wanted record last");
    }
    return ok;
}

// /proc/self/exe names this binary, so build/bench/kestrix-bench gives build/ui/qt. If the link
// cannot be read, the relative "ui/qt" is used, taken from the working directory.
std::string DefaultAppDir() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "ui/qt" : (self.parent_path().parent_path() / "ui" / "qt").string();
}

// The build directory this benchmark runs from (it holds cli/ and emulator/).
std::string ToolsDir() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // Same layout: build/bench/kestrix-bench gives build. If the link cannot be read, the working
    // directory is used.
    return error ? "." : self.parent_path().parent_path().string();
}

// One `flash --all` to 1, 4, 8, 16 and 32 gamepads in processes of their own: time and the
// updater's CPU against one gamepad alone, its share of a core per gamepad, and each gamepad's
// pace in frames per block.
bool BenchFleet(int runs) {
    // The count 1 must come first, because oneWall and oneCpu are set there and every later ratio
    // divides by them. Any failed run returns at once and skips the larger counts.
    constexpr uint32_t kImage = 64 * 1024;
    double oneWall = 0;
    double oneCpu = 0;
    for (int gamepads : {1, 4, 8, 16, 32}) {
        CSamples wall;
        CSamples cpu;
        CSamples core;
        CSamples system;
        CSamples cpuPerBlock;
        CSamples frames;
        uint32_t blocks = 0;
        for (int run = 0; run < runs; ++run) {
            // ToolsDir is read afresh for each run, and every run starts all of its gamepads
            // again.
            const CFleetResult r = RunFleet(ToolsDir(), gamepads, kImage);
            if (!r.failure.empty()) {
                PrintRemark(std::to_string(gamepads) + " gamepads failed: " + r.failure);
                return false;
            }
            // Kept from the last run; it is printed only for a single gamepad.
            blocks = r.blocks;
            wall.Add(r.wallSeconds);
            cpu.Add(r.cpuSeconds);
            system.Add(r.systemSeconds);
            // CPU as a percent of wall time: 0.2 s of CPU over 2 s is 10%.
            core.Add(100.0 * r.cpuSeconds / r.wallSeconds);
            // Per gamepad and block, in microseconds. Example: 0.2 s, 8 gamepads and 64 blocks
            // give 200000 / 512, about 390.6 us.
            cpuPerBlock.Add(1e6 * r.cpuSeconds / (gamepads * static_cast<double>(r.blocks)));
            // Every gamepad of every run is pooled, so the maximum is the worst gamepad seen.
            for (double f : r.frames) {
                frames.Add(f);
            }
        }
        const std::string label =
            std::to_string(gamepads) + (gamepads == 1 ? " gamepad, " : " gamepads, ");
        if (gamepads == 1) {
            oneWall = wall.Median();
            oneCpu = cpu.Median();
            PrintValue("blocks per gamepad", blocks, "", 0);
        }
        PrintFigure(label + "wall time", wall, "s", 3);
        // For one gamepad the ratio is 1 and no goal is shown.
        PrintValue(label + "wall time against one alone", wall.Median() / oneWall, "x", 2,
                   gamepads == 1 ? "" : GoalAtMost(wall.Median() / oneWall, 1.10, 2));
        PrintFigure(label + "frames per block, each gamepad (the worst runs as max)", frames, "", 3,
                    GoalAtMost(frames.Max(), 2.05, 3));
        PrintFigure(label + "updater CPU (user + system)", cpu, "s", 3);
        PrintFigure(label + "updater CPU in the kernel", system, "s", 3);
        PrintValue(label + "updater CPU against one alone", cpu.Median() / oneCpu, "x", 2);
        // The goal is printed only at 8 gamepads.
        PrintFigure(label + "updater CPU, of one core", core, "%", 1,
                    gamepads == 8 ? GoalAtMost(core.Median(), 10, 1) : "");
        PrintValue(label + "updater CPU per gamepad, of one core", core.Median() / gamepads, "%",
                   2, GoalAtMost(core.Median() / gamepads, 1.0, 2));
        PrintFigure(label + "updater CPU per block per gamepad, start-up included", cpuPerBlock,
                    "us", 1,
                    "an upper bound on the host's work per block, " +
                        GoalAtMost(cpuPerBlock.Median(), 20, 1));
    }
    return true;
}

}  // namespace

// Exit status 0 after help or when every wanted section succeeded, 2 for bad usage, and 1 when any
// section failed or was skipped for a missing prerequisite. Sections run in the fixed order below,
// whatever the order given to --only.
int main(int argc, char** argv) {
    CBenchOptions options;
    std::string message;
    const int parsed = ParseOptions(argc, argv, options, message);
    if (parsed == 1) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parsed == 2) {
        std::fprintf(stderr, "kestrix-bench: %s\n\n%s", message.c_str(), kUsage);
        return 2;
    }
    if (options.appDir.empty()) {
        options.appDir = DefaultAppDir();
    }
#ifdef __OPTIMIZE__
    // GCC and Clang define __OPTIMIZE__ when optimisation is on, so the header marks figures taken
    // from a debug build.
    const char* build = "optimised";
#else
    const char* build = "NOT optimised: build with -DCMAKE_BUILD_TYPE=Release for figures";
#endif
    // Cores, load and build type come first so the figures can be judged against the machine's
    // state.
    std::printf("kestrix-bench: %u cores, load average %s, build %s\n",
                std::thread::hardware_concurrency(), LoadAverage().c_str(), build);
    bool ok = true;
    const auto wanted = [&](const char* section) { return options.sections.count(section) > 0; };
    if (wanted("transfer")) {
        PrintSection("transfer on the USB frame model (1 ms frames, 2 per block at best)");
        // The call comes before "&& ok" so that an earlier failure does not short-circuit it and
        // skip this measurement.
        ok = BenchFrameModel(128 * 1024, options.runs, RunInBenchWindow, "") && ok;
        ok = BenchFrameModel(64 * 1024, options.runs, RunInBenchWindow, "") && ok;
    }
    if (wanted("host")) {
        PrintSection("host cost: 128 KiB to a gamepad that answers at once");
        ok = BenchHostCost(options.runs, RunInBenchWindow, "", "") && ok;
    }
#ifdef KESTRIX_BENCH_QT_WINDOW
    // Compiled only with KESTRIX_BENCH_QT_WINDOW. It repeats the frame model and host cost through
    // the Qt window, with names prefixed "Qt window, ".
    if (wanted("qt")) {
        PrintSection("through the update window (Qt, offscreen): 128 KiB");
        ok = BenchFrameModel(128 * 1024, options.runs, RunInQtWindow, "Qt window, ") && ok;
        ok = BenchHostCost(options.runs, RunInQtWindow, "Qt window, ",
                           "; Qt setting and painting the bar at each of its 100 steps") &&
             ok;
    }
#else
    // Asking for qt in a build without the window prints a remark but leaves the exit status
    // unchanged.
    if (wanted("qt")) {
        PrintSection("through the update window");
        PrintRemark("skipped: this build has no window (KESTRIX_BUILD_GUI=OFF)");
    }
#endif
    if (wanted("identify")) {
        PrintSection("identification");
        ok = BenchIdentify(options.runs) && ok;
    }
    if (wanted("window")) {
        PrintSection("windows under Xvfb");
        ok = BenchWindow(options) && ok;
    }
    if (wanted("lookup")) {
        PrintSection("package lookup");
        ok = BenchLookup(options.runs) && ok;
    }
    if (wanted("fleet")) {
        PrintSection("flash --all, 64 KiB to 1, 4, 8, 16 and 32 gamepads, each in a process of "
                     "its own");
        ok = BenchFleet(options.runs) && ok;
    }
    // Printed again so a change in load during the run shows next to the figures.
    std::printf("\nload average at the end: %s\n", LoadAverage().c_str());
    return ok ? 0 : 1;
}

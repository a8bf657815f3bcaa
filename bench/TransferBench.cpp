/*
 * Prepares, runs and checks one whole firmware update for the benchmark. It sets up a temporary
 * bus and package, an emulated gamepad that logs a transcript and a probe backend over the virtual
 * bus, then hands the probe to a front end that drives the dialog. Afterwards the outcome, the
 * probe and the gamepad's flash are turned into a result. The transcript then gives the gamepad's
 * own frame count per block.
 */
#include "bench/TransferBench.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "bench/BenchWindow.h"
#include "common/TempFolder.h"
#include "device/virtualbus/VirtualBusBackend.h"
#include "emulator/GamepadEmulator.h"
#include "package/PackageWriter.h"
#include "protocol/CommandFrame.h"

namespace {

constexpr uint32_t kProductId = 0x1A5C;
constexpr uint32_t kStartAddress = 0x1000;

// The image must sit in flash from kStartAddress on; a flash too short to hold it fails here
// instead of being read past its end.
bool FlashHoldsImage(const CGamepadEmulator& gamepad, const std::vector<uint8_t>& image) {
    const std::vector<uint8_t> flash = gamepad.Flash();
    return flash.size() >= kStartAddress + image.size() &&
           std::equal(image.begin(), image.end(), flash.begin() + kStartAddress);
}

// Completes the failure message "the update ...".
const char* OutcomeName(ERunOutcome outcome) {
    switch (outcome) {
        case ERunOutcome::Succeeded:
            return "succeeded";
        case ERunOutcome::None:
            return "did not end";
        case ERunOutcome::TransferFailed:
            return "transfer failed";
        case ERunOutcome::BeginFailed:
            return "the gamepad did not begin";
        case ERunOutcome::FinishFailed:
            return "the gamepad did not finish";
        default:
            return "ended early";
    }
}

// The frame (ms from the gamepad's start) of each data request's arrival and of each reply
// to one being sent, paired in order (the benchmark's gamepad drops and repeats nothing).
std::vector<int64_t> GamepadFramesPerBlock(const std::string& transcript) {
    // Scans the JSON-lines transcript with plain string searches, so it depends on the exact key
    // spelling with no space after each colon.
    std::ifstream in(transcript);
    std::vector<int64_t> arrived;
    std::vector<int64_t> sent;
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("\"t_ms\":");
        if (at == std::string::npos ||
            line.find("\"cmd\":\"CMD_WRITE_DATA\"") == std::string::npos) {
            continue;
        }
        // The 7 skips the "t_ms": characters so strtod starts at the number, and the time is
        // floored to whole frames, e.g. 41.9 gives 41.
        const auto frame =
            static_cast<int64_t>(std::floor(std::strtod(line.c_str() + at + 7, nullptr)));
        if (line.find("\"dir\":\"in\"") != std::string::npos) {
            arrived.push_back(frame);
        } else if (line.find("\"dir\":\"out\"") != std::string::npos) {
            sent.push_back(frame);
        }
    }
    std::vector<int64_t> frames;
    // The i-th arrival is paired with the i-th reply, and an unmatched tail on either side is
    // dropped; arriving at 40 and replying at 42 gives 2.
    for (size_t i = 0; i < std::min(arrived.size(), sent.size()); ++i) {
        frames.push_back(sent[i] - arrived[i]);
    }
    return frames;
}

}  // namespace

ERunOutcome RunInBenchWindow(CProbeBackend& backend, const std::string& package,
                             CTransferResult& result) {
    CBenchWindow window(package);
    // This thread's CPU clock is the one the probe reads as the window's.
    backend.WatchWindowThread(window.Thread());
    window.CreateDialog(backend);
    bool identified = false;
    // Identification happens during initialisation on the window thread, and the answer is copied
    // out for the check here.
    window.OnWindowThread([&] {
        window.Dialog().OnInitDialog();
        identified = window.Dialog().IsIdentified();
    });
    if (!identified) {
        result.failure = "the emulated gamepad was not identified";
        return ERunOutcome::None;
    }
    const auto clicked = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point boxShown;
    // RunUpdate reports through boxShown when the final box appeared.
    if (!window.RunUpdate(std::chrono::minutes(3), boxShown)) {
        result.failure = "the update did not end within 3 minutes";
        return ERunOutcome::None;
    }
    result.runSeconds = std::chrono::duration<double>(boxShown - clicked).count();
    ERunOutcome outcome = ERunOutcome::None;
    // Read on the window thread, where the dialog lives.
    window.OnWindowThread([&] { outcome = window.Dialog().LastRunOutcome(); });
    return outcome;
}

CTransferResult RunTransfer(const CTransferSetup& setup, FrontEnd frontEnd) {
    CTransferResult result;
    // Rounded up: with a PIECE_SIZE of 1024, an image of 131073 bytes takes 129 blocks.
    result.blocks = (setup.imageSize + PIECE_SIZE - 1) / PIECE_SIZE;
    const CTempFolder dir("kestrix-bench");
    const std::string bus = dir.File("bus");
    const std::string package = dir.File("firmware.dat");
    if (!dir.IsValid() || ::mkdir(bus.c_str(), 0700) != 0) {
        result.failure = "cannot make a temporary bus directory";
        return result;
    }
    // The gamepad's record between two others.
    CPackageWriter records;
    // The neighbours have other product ids, so the lookup must skip one record and must not stop
    // at the last.
    records.Add(0x1A41, 4096, 300, 0, kStartAddress, 1);
    // The index kept here later fetches the exact image written, for the flash check.
    const size_t ours = records.Add(kProductId, setup.imageSize, 257, 0, kStartAddress, 2);
    records.Add(0x1B61, 4096, 301, 0, kStartAddress, 3);
    if (!records.Write(package, &result.failure)) {
        return result;
    }

    CEmulatorOptions options;
    options.busDirectory = bus;
    options.version = 123;
    options.frameClock = setup.frameClock;
    options.latencyMs = setup.latencyMs;
    // The flash must reach the image's end: 4096 + 131072 = 135168 bytes for the default 128 KiB
    // image.
    options.flashSize = std::max<uint32_t>(options.flashSize, kStartAddress + setup.imageSize);
    // When the gamepad took each request and sent each reply, to tell its delays from the host's.
    options.logPath = dir.File("transcript.jsonl");
    CGamepadEmulator gamepad(options);
    // The gamepad counts its frames from the moment Start begins.
    result.frameOrigin = std::chrono::steady_clock::now();
    if (!gamepad.Start(&result.failure)) {
        return result;
    }
    CVirtualBusBackend busBackend(bus);
    CProbeBackend probe(busBackend);
    const ERunOutcome outcome = frontEnd(probe, package, result);
    // A failure from the front end means the run could not be driven, so the probe and the flash
    // are not examined.
    if (!result.failure.empty()) {
        return result;
    }
    result.probe = probe.Probe();
    // Checked in order: the dialog's outcome, then whether the probe saw both the first block and
    // the finish, then the flash; success needs all three.
    if (outcome != ERunOutcome::Succeeded) {
        result.failure = std::string("the update ") + OutcomeName(outcome);
    } else if (!result.probe.ended) {
        result.failure = "the transfer was not seen whole";
    } else if (!FlashHoldsImage(gamepad, records.Image(ours))) {
        result.failure = "the gamepad's flash does not hold the image";
    } else {
        result.succeeded = true;
    }
    // The transcript is read only after the gamepad has stopped writing to it.
    gamepad.Stop();
    result.gamepadFrames = GamepadFramesPerBlock(options.logPath);
    return result;
}

/*
 * Waits after an update for the restarted gamepads to reappear in update mode, and judges the
 * version each one reports. WaitForReturn pauses in the session's event loop between looks. At
 * each look, LookForReturns matches every unsettled expectation against the interfaces present,
 * identifies the match, judges it with JudgeReturn and marks it settled, so later looks skip it.
 * ReturnFields, ReturnOutcome and ReturnLine turn one check into JSON fields, an exit report and a
 * line of text.
 */
#include "ReturnWait.h"

#include <algorithm>
#include <chrono>

#include "CliTexts.h"
#include "Formatting.h"
#include "GamepadList.h"

namespace {
// How often the wait looks for the gamepads again: a restart takes a good part of a second.
constexpr int kLookEveryMs = 250;

// Identifies the gamepads of `expected` that are back now and not yet checked.
void LookForReturns(CHidBackend& backend, const std::vector<CReturnExpectation>& expected,
                    std::vector<CReturnCheck>& checks, std::vector<bool>& settled) {
    const std::vector<CHidInterfaceInfo> present = UpdateModeInterfaces(backend);
    for (size_t i = 0; i < expected.size(); ++i) {
        for (const CHidInterfaceInfo& gamepad : present) {
            if (settled[i] || !IsSameGamepad(expected[i].listed, gamepad)) {
                continue;
            }
            const CGamepadEntry entry = IdentifyAt(backend, gamepad);
            // If identification fails, the expectation stays unsettled and is tried again at the
            // next look.
            if (entry.identification.Succeeded()) {
                checks[i] = JudgeReturn(entry.info, expected[i].image);
                settled[i] = true;
            }
        }
    }
}
}  // namespace

std::vector<CReturnCheck> WaitForReturn(CDeviceSession& session,
                                        const std::vector<CReturnExpectation>& expected,
                                        double seconds) {
    using Clock = std::chrono::steady_clock;
    std::vector<CReturnCheck> checks(expected.size());
    std::vector<bool> settled(expected.size(), false);
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // The loop runs while any expectation is unsettled. An empty `expected` returns at once, and
    // with `seconds` 0 the first pass finds no time left, so nothing is looked for.
    while (std::find(settled.begin(), settled.end(), false) != settled.end()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (session.Interrupted() || left.count() <= 0) {
            break;
        }
        // The restart has only just been sent: the first look comes after a pause.
        session.loop().RunFor(std::min<int>(kLookEveryMs, static_cast<int>(left.count())));
        if (!session.Interrupted()) {
            LookForReturns(session.Backend(), expected, checks, settled);
        }
    }
    for (size_t i = 0; i < checks.size(); ++i) {
        // Only an interruption marks a check as stopped; running out of time leaves `stopped`
        // false.
        checks[i].stopped = !settled[i] && session.Interrupted();
    }
    return checks;
}

CJsonObject ReturnFields(const CReturnCheck& check) {
    CJsonObject fields;
    if (check.result == EReturn::NotBack) {
        return fields.AddNull("verified").AddNull("version_reported").AddNull("beta_reported");
    }
    return fields.Add("verified", check.result == EReturn::Verified)
        .Add("version_reported", VersionText(check.versionReported, 0))
        .Add("beta_reported", int64_t{check.betaReported});
}

COutcomeReport ReturnOutcome(const CReturnCheck& check, const FirmwareHeader& image) {
    if (check.result != EReturn::OtherVersion) {
        return {};
    }
    return {kExitDevice, "other_version",
            CliText(kCliOtherVersion,
                    {{"reported", VersionText(check.versionReported, check.betaReported)},
                     {"sent", VersionText(image.version, image.beta & 0xFFu)}})};
}

std::string ReturnLine(const CReturnCheck& check) {
    switch (check.result) {
        case EReturn::Verified:
            return CliText(kCliVerified,
                           {{"version", VersionText(check.versionReported, check.betaReported)}});
        case EReturn::OtherVersion:
            // OtherVersion gives no line here, because ReturnOutcome reports that case as a
            // failure with its own message.
            break;
        case EReturn::NotBack:
            return CliText(check.stopped ? kCliWaitStopped : kCliNotBack);
    }
    return "";
}

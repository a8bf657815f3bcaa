#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ConsoleOutput.h"
#include "DeviceSession.h"
#include "GamepadLineView.h"
#include "MultiProgress.h"
#include "Options.h"
#include "Outcome.h"
#include "history/HistoryRecorder.h"
#include "update/GamepadSession.h"
#include "update/ReturnCheck.h"

// One gamepad of a command that updates several: its session, its view, and what became of it.
struct CGamepadUnit {
    CHidInterfaceInfo listing;  // the interface as it was listed when taken up
    std::string path;
    std::string location;  // where it is plugged in; its path when the system cannot tell
    size_t line = 0;       // its line of progress
    std::unique_ptr<CGamepadLineView> view;
    std::unique_ptr<CHistoryRecorder> recorder;  // null without a history; outlives the session
    std::unique_ptr<CGamepadSession> session;
    DeviceInfo listed;       // what identification said before the update was confirmed
    bool hasImage = false;   // the package holds an image for its model
    FirmwareHeader image;    // that image's header
    COutcomeReport skipped;  // why nothing is sent to it; succeeded when it is updated
    COutcomeReport result;   // how its update ended
    bool started = false;
    bool ended = false;
    CReturnCheck returned;  // how it came back from its restart (NotBack until checked)
};

// The gamepads that one `flash --all` or `flash --watch` updates side by side, each with a
// session and a worker of its own, all reporting through the console's loop (this thread).
class CGamepadFleet {
public:
    CGamepadFleet(CDeviceSession& console, const CCliOptions& options, const CConsoleOutput& output,
                  bool terminal);
    // The console outlives the fleet: it stops asking the fleet about transfers. Every run
    // must have ended by then (their workers reach the console's loop).
    ~CGamepadFleet() { m_console.SetTransferringQuery(nullptr); }
    CGamepadFleet(const CGamepadFleet&) = delete;
    CGamepadFleet& operator=(const CGamepadFleet&) = delete;

    // A unit for the interface `info`, not yet identified.
    CGamepadUnit& Add(const CHidInterfaceInfo& info);
    // Identifies the unit's gamepad and finds the package's image for its model; `skipped`
    // says why it cannot be updated.
    void Identify(CGamepadUnit& unit);
    // Claims the gamepad and starts its run; false (with `result` set) when refused.
    bool Start(CGamepadUnit& unit, EConfirmPolicy policy);
    // Serves the runs for up to `ms`; a stop signal asks every run to stop before its next
    // block. Answers the units whose runs ended meanwhile, with `result` set.
    std::vector<CGamepadUnit*> Serve(int ms);
    bool AnyRunning() const;
    // Shows on the unit's line how its update ended.
    void ShowEnd(const CGamepadUnit& unit);
    // Forgets the units that have ended (their sessions hold nothing any more).
    void DropEnded();

    CMultiProgress& Progress() { return m_progress; }
    std::vector<std::unique_ptr<CGamepadUnit>>& Units() { return m_units; }

private:
    COutcomeReport ResultOf(CGamepadUnit& unit) const;

    CDeviceSession& m_console;
    const CCliOptions& m_options;
    const CConsoleOutput& m_output;
    CMultiProgress m_progress;
    std::vector<std::unique_ptr<CGamepadUnit>> m_units;
    bool m_bStopAsked = false;
};

// A gamepad's entry for JSON: where it is, its model and versions, and in the plan why it is
// skipped (null: it is to be updated), in a result its outcome and how it came back from its
// restart.
CJsonObject UnitJson(const CGamepadUnit& unit, bool result);
// The outcome that decides the exit code when several gamepads ended differently: a gamepad
// that may be half-written first, then a busy one, a package problem, a cancellation.
const COutcomeReport& WorstOf(const std::vector<const COutcomeReport*>& reports);
// True when trying the same gamepad again may succeed (not for a model with no image).
bool NeedsAnotherTry(const COutcomeReport& report);

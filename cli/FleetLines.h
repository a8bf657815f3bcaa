#pragma once

#include <string>

#include "ConsoleOutput.h"
#include "DeviceSession.h"
#include "Json.h"
#include "MultiProgress.h"
#include "Outcome.h"
#include "app/LoopOwnerThread.h"
#include "fleet/FleetObserver.h"
#include "fleet/FleetUnit.h"
#include "fleet/GamepadFleet.h"

// The console's loop as the owner of a fleet. The workers start with the stop signals held:
// only the main thread takes them.
class CConsoleOwner : public CLoopOwnerThread {
public:
    using CLoopOwnerThread::CLoopOwnerThread;
    void StartWorker(const std::function<void()>& start) override;
};

// How the gamepads of a fleet show on the console: a line of progress each (drawn again in
// place on a terminal), their runs' messages in JSON, their debug lines on standard error.
// The commands derive from it to tell each end and return their own way.
class CFleetLines : public CFleetObserver {
public:
    CFleetLines(const CConsoleOutput& output, bool terminal, std::string package);

    CMultiProgress& Progress() { return m_progress; }
    // The exit code, the outcome's name and the message of `outcome` of `unit`; the exit code
    // is the outcome's class, which the fleet compares.
    COutcomeReport ReportOf(const CFleetUnit& unit, const CGamepadOutcome& outcome) const;
    COutcomeReport ReportOf(const CFleetUnit& unit) const { return ReportOf(unit, unit.Final()); }
    // The outcome's name alone, for a gamepad that is no longer at hand.
    static std::string NameOf(const CGamepadOutcome& outcome);
    // A gamepad's entry for JSON: where it is, its model and versions, and in the plan why it
    // is skipped (null: it is to be updated), in a result its outcome and how it came back from
    // its restart.
    CJsonObject UnitJson(const CFleetUnit& unit, bool result) const;
    // Shows on the unit's line how its update ended.
    void ShowEnd(const CFleetUnit& unit);
    // Set once a stop signal arrived: a run's end then says so.
    void SetInterrupted() { m_bInterrupted = true; }
    // Where the administrator's policy is set, for the plan's refusals that name it.
    void SetPolicySource(std::string source) { m_policySource = std::move(source); }

    void OnTakenUp(const CFleetUnit& unit) override;
    void OnStep(const CFleetUnit& unit, EUpdateStep step) override;
    void OnProgress(const CFleetUnit& unit, int percent, uint32_t done, uint32_t total) override;
    void OnMessage(const CFleetUnit& unit, const std::string& text) override;
    bool WantsDebugOutput() const override { return m_bDebugOutput; }
    void OnDebugOutput(const CFleetUnit& unit, const std::string& text) override;

protected:
    const CConsoleOutput& m_output;

private:
    CMultiProgress m_progress;
    std::string m_package;
    const bool m_bDebugOutput;
    bool m_bInterrupted = false;
    std::string m_policySource;
};

// A fleet on the command's session, owned by its loop: while it lives, a hang-up lets the
// transfers that began complete.
class CConsoleFleet {
public:
    CConsoleFleet(CDeviceSession& console, CFleetLines& lines, const CCliOptions& options);
    ~CConsoleFleet() { m_console.SetTransferringQuery(nullptr); }
    CConsoleFleet(const CConsoleFleet&) = delete;
    CConsoleFleet& operator=(const CConsoleFleet&) = delete;

    CGamepadFleet& operator*() { return m_fleet; }
    CGamepadFleet* operator->() { return &m_fleet; }
    // Serves the fleet for up to `ms`; at the first stop signal the fleet stops, and says so
    // when runs are under way.
    void Serve(int ms);

private:
    CDeviceSession& m_console;
    CFleetLines& m_lines;
    CConsoleOwner m_owner;
    CGamepadFleet m_fleet;
};

// "newer", "same" or "older", as JSON ("image_age") names how an image compares with a
// gamepad's firmware.
const char* ImageAgeName(EImageAge age);

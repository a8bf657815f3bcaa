#pragma once

#include <cstdint>
#include <string>

#include "update/ProgressModel.h"

struct CFleetUnit;

// What a fleet tells its front end about its gamepads, always on the owner's thread. The
// front end renders; the fleet knows no texts of its own.
class CFleetObserver {
public:
    virtual ~CFleetObserver() = default;

    // The fleet took up a gamepad (planned, or arrived): before any other event of its.
    virtual void OnTakenUp(const CFleetUnit& unit) = 0;
    // The gamepad's update reached `step` (Erase, Restart, Return: the bar says the others).
    virtual void OnStep(const CFleetUnit& unit, EUpdateStep step) = 0;
    // `percent` of its image acknowledged: `done` of `total` bytes.
    virtual void OnProgress(const CFleetUnit& unit, int percent, uint32_t done, uint32_t total) = 0;
    // A message that its run showed (the end of the transfer, a refusal), as a box shows it.
    virtual void OnMessage(const CFleetUnit& unit, const std::string& text) = 0;
    // Its run ended: `outcome` says how.
    virtual void OnEnded(const CFleetUnit& unit) = 0;
    // The wait for its return after the restart is over: `returned` says how it came back;
    // `outcome` is OtherVersion when the image did not take.
    virtual void OnReturned(const CFleetUnit& unit) = 0;

    // The run's step-by-step lines, for developers; asked for only when wanted.
    virtual bool WantsDebugOutput() const { return false; }
    virtual void OnDebugOutput(const CFleetUnit&, const std::string&) {}
};

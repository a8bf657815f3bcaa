#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "device/HidBackend.h"
#include "fleet/GamepadOutcome.h"
#include "package/FirmwarePackage.h"
#include "protocol/DeviceInfo.h"
#include "update/ImageAge.h"
#include "update/ReturnCheck.h"

class CFleetUnitView;
class CGamepadSession;
class CHistoryRecorder;

// One gamepad of a fleet: where it is, what the plan found, how its update ended and how it
// came back. The fleet writes it on the owner's thread; front ends read it there.
struct CFleetUnit {
    CFleetUnit();
    ~CFleetUnit();

    size_t index = 0;           // its number among the gamepads the fleet took up, from 0
    CHidInterfaceInfo listing;  // the interface as it was listed when taken up
    std::string location;       // where it is plugged in; its path when the system cannot tell
    DeviceInfo listed;          // what identification said before the update was confirmed
    bool hasImage = false;      // the package holds an image for its model
    FirmwareHeader image;       // that image's header
    EImageAge imageAge = EImageAge::Newer;  // how that image compares with its firmware
    std::string refusedBy;    // the policy's setting that made the plan skip it, if one did
    CGamepadOutcome skipped;  // why the plan sends it nothing; Updated when it is to be updated
    CGamepadOutcome outcome;  // how its update ended, once it has
    std::string lastMessage;  // the last message its run showed, as a box shows it (a refusal
                              // names the gamepad's status)
    bool started = false;
    bool ended = false;
    CReturnCheck returned;  // how it came back from its restart (NotBack until checked)
    bool awaited = false;   // its return is waited for
    std::chrono::steady_clock::time_point returnDeadline;

    std::unique_ptr<CFleetUnitView> view;
    std::unique_ptr<CHistoryRecorder> recorder;  // null without a history; outlives the session
    std::unique_ptr<CGamepadSession> session;

    // What became of it: its run's end once started, else why the plan skips it.
    const CGamepadOutcome& Final() const { return started || ended ? outcome : skipped; }
    // What its identification reported: the plan's, or its run's when it had no plan.
    const DeviceInfo& Identified() const;
    // The image it is (or was) to get: the plan's, or the one its run selected.
    const FirmwareHeader& Image() const;
};

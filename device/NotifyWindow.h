#pragma once

class CHotplugMonitor;

// The window that receives device-change notifications. The device link hands it the
// registration that it made; the window waits on the registration's waitable on its own
// thread and passes each event to the dialog. A window whose system delivers device changes
// to it directly (WM_DEVICECHANGE) gets a registration without a waitable.
class CNotifyWindow {
public:
    virtual ~CNotifyWindow() = default;

    // The platform's handle of the window (an HWND on Windows), for backends whose system
    // sends notifications to windows; null where there is none.
    virtual void* NativeWindowHandle() const { return nullptr; }

    // Called on the window thread. `monitor` stays alive until the device link is destroyed;
    // the window must stop watching it then (see ForgetDeviceEvents).
    virtual void WatchDeviceEvents(CHotplugMonitor& monitor) = 0;

    // Called by the device link before it ends the registration.
    virtual void ForgetDeviceEvents(CHotplugMonitor& monitor) = 0;
};

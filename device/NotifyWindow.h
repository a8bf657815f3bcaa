#pragma once

class CHotplugMonitor;

// The window that receives device-change notifications. The device link hands it the
// registration that it made; the window watches the registration's descriptor on its own
// thread and passes each event to the dialog.
class CNotifyWindow {
public:
    virtual ~CNotifyWindow() = default;

    // Called on the window thread. `monitor` stays alive until the device link is destroyed;
    // the window must stop watching it then (see ForgetDeviceEvents).
    virtual void WatchDeviceEvents(CHotplugMonitor& monitor) = 0;

    // Called by the device link before it ends the registration.
    virtual void ForgetDeviceEvents(CHotplugMonitor& monitor) = 0;
};

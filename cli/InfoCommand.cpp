#include "Commands.h"
#include "DeviceSession.h"
#include "Formatting.h"
#include "Json.h"
#include "package/FirmwarePackage.h"

int RunInfo(const CCliOptions& options, const CConsoleOutput& output) {
    CDeviceSession session(options, output);
    const int connected = session.Connect();
    if (connected != kExitOk) {
        if (output.Json()) {
            output.JsonLine(CJsonObject().Add("identified", false).Text());
        }
        return connected;
    }
    const CUpdateDlg& dialog = session.dialog();
    const DeviceInfo& info = dialog.LastDeviceInfo();
    const uint32_t version = info.version & 0xFFFF;
    const bool supported = IsSupportedProduct(info.productId);
    if (output.Json()) {
        output.JsonLine(CJsonObject()
                            .Add("identified", true)
                            .Add("path", dialog.Hid().DevicePath())
                            .Add("version", VersionText(version, 0))
                            .Add("version_hundredths", int64_t{version})
                            .Add("beta", int64_t{info.beta})
                            .Add("revision", int64_t{info.revision})
                            .Add("product_id", ProductText(info.productId))
                            .Add("supported", supported)
                            .Text());
        return kExitOk;
    }
    output.Say("Device path:  " + dialog.Hid().DevicePath());
    output.Say("Firmware:     " + VersionText(version, info.beta));
    output.Say("Revision:     " + std::to_string(info.revision));
    output.Say("Model:        " + ProductText(info.productId) +
               (supported ? " (supported)" : " (not supported by this updater)"));
    return kExitOk;
}

#pragma once

// How an update run ended, for front ends that report it (the window shows only the button,
// the bar and the boxes).
enum class ERunOutcome {
    None,  // no run has ended yet
    Succeeded,
    ChooserCancelled,
    NoRecordForProduct,
    PackageUnreadable,
    NotRecognized,  // the "not recognized" box was shown
    ConfirmationCancelled,
    ProductNotSupported,
    BeginFailed,
    TransferFailed,  // blocks went unacknowledged, or the package could not be read
    FinishFailed,
    Stopped,  // stopped at the user's request before the image was complete
};

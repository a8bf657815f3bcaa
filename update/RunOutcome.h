#pragma once

// How an update run ended, for front ends that report it (the window shows only the button,
// the bar and the boxes).
enum class ERunOutcome {
    None,  // no run has ended yet
    Succeeded,
    NotIdentified,   // the gamepad never answered identification, not even when asked again
    GamepadGone,     // the gamepad left before anything was sent
    GamepadChanged,  // it answered with another model or version than the one confirmed (or
                     // another gamepad took its place): nothing was sent
    ChooserCancelled,
    NoRecordForProduct,
    PackageUnreadable,
    NotAPackage,      // empty, garbage, too large: no complete record at all
    NotARegularFile,  // a folder, a FIFO, a device
    NotRecognized,    // the "not recognized" box was shown
    ConfirmationCancelled,
    ProductNotSupported,
    BeginFailed,
    TransferFailed,   // blocks went unacknowledged
    PackageCutShort,  // the package could not be read to the end of the image
    FinishFailed,
    Stopped,          // stopped at the user's request before the image was complete
    ImageRefused,     // the gamepad answered the begin with an error status
    BeginStayedBusy,  // it answered the begin with a status again and again, to the wait's end
    PackageChanged,   // the package was written between its lookup and the read of the image
    GamepadBusy,      // another program is updating the gamepad: refused, nothing sent
    OlderImage,       // older than the gamepad's firmware, and the request did not allow it
    AlreadyCurrent,   // the gamepad has this firmware, and the request did not allow it again
    // Refused by the package's signature or by the administrator's policy; nothing sent.
    BadSignature,        // the signature beside the package does not match it
    NotSigned,           // the policy requires a trusted signature, and there is none
    UntrustedSignature,  // the policy requires a trusted signature, and this key is not trusted
    NotApproved,         // the policy lists the approved packages, and this is not one
    BlockedPackage,      // the policy blocks this package
    PolicyUnusable,      // the policy cannot be read or is not valid: nothing is updated
};

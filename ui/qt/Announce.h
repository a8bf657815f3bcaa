#pragma once

class QLabel;

// Labels whose appearance assistive technology announces: the notice and the success label.
// A label marked here has the alert role (on Linux, AT-SPI's "alert", which screen readers speak
// when it starts showing); its name is its text. Mark a label before anything asks for its
// accessible interface, that is right after creating it.
void MarkAsAnnounced(QLabel& label);

// Sends the alert event for a marked label that is shown: the call through which screen readers
// on platforms that listen for alerts (Windows' UI Automation and MSAA) speak it.
void Announce(QLabel& label);

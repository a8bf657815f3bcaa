#pragma once

// The text index of the note for a gamepad that was found but may not be opened: what to do
// about it on this system. On Linux it depends on whether the udev rule is installed and on
// the session (see UdevAccess.h); on Windows another program holds the gamepad. Window thread.
int AccessDeniedNotice();

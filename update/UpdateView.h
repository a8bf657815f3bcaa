#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "device/NotifyWindow.h"

enum class EMessageBoxButtons {
    Ok,
    OkCancel,
    // Ok and Cancel with Cancel as the default button: a question whose usual answer is no.
    OkCancelDefaultCancel,
    // A warning asked as a question whose Yes cannot be taken back: the warning icon, Yes and
    // No, with No as the default button so that a stray Enter does not answer it.
    WarningYesNo,
};
// Yes answers Ok and No answers Cancel.
enum class EMessageBoxAnswer { Ok, Cancel };

// What the dialog's logic needs of a window. The Qt window, the console front end and the
// tests implement it; the logic never sees a toolkit.
//
// Threads: the window thread is the thread that runs the view's event loop. Every operation
// may be called from any thread. Called from another thread it is carried out on the window
// thread and the caller waits until it is done; called on the window thread it runs directly.
class CUpdateView : public CNotifyWindow {
public:
    ~CUpdateView() override = default;

    virtual void SetTitle(const std::string& title) = 0;
    virtual void EnableUpdateButton(bool enabled) = 0;
    // Position from 0 to 100, with the image bytes acknowledged and the image's size behind it
    // (both 0 outside a transfer).
    virtual void SetProgress(int position, uint32_t bytesDone, uint32_t bytesTotal) = 0;
    virtual void ShowSuccessLabel(bool shown) = 0;
    // The progress bar's busy state, for a wait whose length nobody knows (the gamepad erasing
    // its flash); SetProgress ends it as well.
    virtual void ShowBusy(bool busy) = 0;
    // A note under the instructions that the user must be able to read in full (why the
    // gamepad cannot be used, several gamepads); empty removes it.
    virtual void ShowNotice(const std::string& text) = 0;

    // A message box owned by the window; waits until the user answers it. Closing the box
    // without choosing counts as Cancel when it has a Cancel or No button, else as Ok.
    virtual EMessageBoxAnswer MessageBox(const std::string& text, const std::string& caption,
                                         EMessageBoxButtons buttons) = 0;
    // A box that tells of an error, with the one button OK: a window shows it with the error
    // icon; a view without icons shows it as MessageBox does.
    virtual void ErrorBox(const std::string& text, const std::string& caption) {
        MessageBox(text, caption, EMessageBoxButtons::Ok);
    }

    // Takes away the message boxes that the window thread itself waits in (a question it asked),
    // as if Cancel or No were chosen; never one that another thread waits for; nothing when none is
    // shown. Window thread.
    virtual void DismissMessageBox() = 0;

    // The file chooser, starting in `folder` (or, when it names a file, in that file's folder
    // with the file selected), offering one filter entry shown as `filterName` with the pattern
    // `pattern`. The chosen file's full path, or nothing when cancelled.
    virtual std::optional<std::string> ChooseFile(const std::string& folder,
                                                  const std::string& filterName,
                                                  const std::string& pattern) = 0;

    // The debugger output: text for developers, never shown in the window.
    virtual void DebugOutput(const std::string& text) = 0;
    // Whether the update run's step-by-step lines are wanted in the debugger output (they are
    // formatted only then); the dialog's own debug lines are written regardless.
    virtual bool WantsDebugOutput() const { return false; }

    // Runs `task` on the window thread and waits for it.
    virtual void RunOnWindowThread(const std::function<void()>& task) = 0;

    // Asks the window to close, as if the user had closed it. May be called from any thread;
    // does not wait.
    virtual void CloseWindow() = 0;
};

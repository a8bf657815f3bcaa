/*
 * Runs one update through the real Qt update window on the calling thread, which becomes the
 * window thread for the probe's CPU clock and for allocation counting. A dialog answerer gives the
 * chooser the package and answers every box with OK. The first OK-only box starts a 10 ms timer
 * that quits the local event loop once the dialog reports no active run.
 */
#include "bench/QtWindowBench.h"

#include <pthread.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>

#include "bench/AllocationCounter.h"
#include "ui/qt/UpdateWindow.h"

namespace {

void EnsureApplication() {
    // A second call reuses the application already made.
    if (QApplication::instance() != nullptr) {
        return;
    }
    // With no platform set, offscreen lets Qt run without a display; a platform the caller chose
    // is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QApplication keeps references to argc and argv, so they are static and outlive this call.
    static int argc = 1;
    static char name[] = "kestrix-bench";
    static char* argv[] = {name, nullptr};
    // Kept for the rest of the program: Qt allows one application object per process.
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

}  // namespace

ERunOutcome RunInQtWindow(CProbeBackend& backend, const std::string& package,
                          CTransferResult& result) {
    using Clock = std::chrono::steady_clock;
    EnsureApplication();
    MarkAllocationGroup(EAllocationGroup::Window);
    backend.WatchWindowThread(pthread_self());
    CUpdateWindow window(backend);
    QEventLoop loop;
    QTimer runEnd;
    QObject::connect(&runEnd, &QTimer::timeout, &loop, [&] {
        if (!window.Dialog().IsRunActive()) {
            loop.quit();
        }
    });
    Clock::time_point boxShown;
    CDialogAnswerer answerer;
    answerer.chooseFile = [&package](const std::string&, const std::string&, const std::string&) {
        return std::optional<std::string>(package);
    };
    // The box that ends a run starts watching for its end, so that nothing else wakes the
    // window thread during the transfer.
    answerer.messageBox = [&](const std::string&, const std::string&, EMessageBoxButtons buttons) {
        if (buttons == EMessageBoxButtons::Ok && !runEnd.isActive()) {
            boxShown = Clock::now();
            runEnd.start(10);
        }
        return EMessageBoxAnswer::Ok;
    };
    window.SetDialogAnswerer(answerer);
    window.Dialog().OnInitDialog();
    window.show();
    ERunOutcome outcome = ERunOutcome::None;
    if (!window.Dialog().IsIdentified()) {
        result.failure = "the emulated gamepad was not identified";
    } else {
        const Clock::time_point clicked = Clock::now();
        window.Dialog().OnUsbUpdate();
        // A three-minute limit, so that a run which never shows its final box still returns.
        QTimer::singleShot(std::chrono::minutes(3), &loop, [&] { loop.quit(); });
        loop.exec();
        // Measured to the first OK box, not to the loop quitting, so the timer's 10 ms polling is
        // not counted.
        result.runSeconds = std::chrono::duration<double>(boxShown - clicked).count();
        outcome = window.Dialog().LastRunOutcome();
    }
    MarkAllocationGroup(EAllocationGroup::None);
    return outcome;
}

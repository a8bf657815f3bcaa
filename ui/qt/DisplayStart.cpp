#include "ui/qt/DisplayStart.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const char* g_program = "";
QtMessageHandler g_previousHandler = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        // The plugin loader's lines ("could not load ... even though it was found") blame the
        // installation; the platform's own line says what is wrong.
        if (context.category == nullptr || std::strcmp(context.category, "qt.qpa.plugin") != 0) {
            g_previousHandler(type, context, message);
        }
        return;
    }
    // The only fatal message while the application starts is the platform that cannot start.
    std::fprintf(stderr,
                 "%s: no display to show the window on: DISPLAY and WAYLAND_DISPLAY are not set, "
                 "or the display cannot be opened. Start it in a desktop session; on a terminal "
                 "or over SSH use kestrix-flash.\n",
                 g_program);
    std::fflush(stderr);
    std::_Exit(kNoDisplayExitCode);  // Qt is half-made: no destructors, no atexit
}
}  // namespace

CDisplayStartGuard::CDisplayStartGuard(const char* program) {
    g_program = program;
    g_previousHandler = qInstallMessageHandler(OnQtMessage);
}

CDisplayStartGuard::~CDisplayStartGuard() {
    qInstallMessageHandler(g_previousHandler);
}

#include <QApplication>

#include "device/SystemHidBackend.h"
#include "ui/qt/UpdateWindow.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Desktops match the window to the installed desktop entry and its icon by this ID.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kestrix.Update"));
    const std::unique_ptr<CHidBackend> backend = MakeSystemHidBackend();
    CUpdateWindow window(*backend);
    QObject::connect(&window, &QDialog::finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.Dialog().OnInitDialog();
    window.show();
    return application.exec();
}

/*
 * Starts the Qt front end: one hidapi backend drives the update window, whose dialog is
 * initialized before it shows; the dialog finishing quits the event loop.
 */
#include <QApplication>

#include "device/hidapi/HidapiBackend.h"
#include "ui/qt/UpdateWindow.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CHidapiBackend backend;
    CUpdateWindow window(backend);
    QObject::connect(&window, &QDialog::finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.Dialog().OnInitDialog();
    window.show();
    return application.exec();
}

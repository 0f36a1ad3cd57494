#include "app/CVexalApp.h"

#include "app/CVexalDlg.h"
#include "app/TerminationSignals.h"
#include "serial/PortSession.h"
#include "ui/framework/Bitmaps.h"
#include "ui/framework/WaitCursor.h"
#include "ui/messages/MessageDialogs.h"

#include <QEventLoop>

#include <cstdio>

namespace {

// The serial layer's two stock messages and the wait cursor of a port reset.
class AppPortNotifier : public PortNotifier {
public:
    void ShowPortMessage(const std::string& text) override {
        ShowStockMessage(QString::fromStdString(text));
    }
    void BeginPortWaitCursor() override { BeginWaitCursor(); }
    void EndPortWaitCursor() override { EndWaitCursor(); }
};

AppPortNotifier PortMessages;

} // namespace

CVexalApp::CVexalApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Vexal"));
    setOrganizationName(QStringLiteral("Vornik"));
    // Ties the windows to the installed desktop entry (its name and icon in docks and
    // task bars, on Wayland in particular).
    setDesktopFileName(QStringLiteral("example.belmoris_quadrel.vexal"));
    // The main window alone decides when the program ends; a closing splash or message must not.
    setQuitOnLastWindowClosed(false);
    // Every window, the splash and the messages included, carries the program's icon.
    setWindowIcon(ProgramIcon());
    SetPortNotifier(&PortMessages);
}

CVexalApp::~CVexalApp() {
    SetPortNotifier(nullptr);
}

int CVexalApp::InitInstance(const std::string& commandLine) {
    CVexalDlg dialog(commandLine);
    // SIGTERM, SIGHUP and SIGINT end the program at once and without a question, from whichever
    // event loop runs (a message box's included): the port is let go and the exchange service's
    // socket removed, nothing is written to the settings, and the lock goes with the process.
    const TerminationSignals termination([&dialog](int signal) {
        dialog.LetGoBeforeTheEnd();
        TerminationSignals::EndBySignal(signal);
    });
    if (!termination.Installed()) {
        std::fputs("vexal: termination signals keep their default action\n", stderr);
    }
    QEventLoop loop;
    connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    if (dialog.StartupEnded()) {
        dialog.EndDialog(1);
        return 1;
    }
    loop.exec();
    return 0;
}

#include "app/CVexalApp.h"

#include "app/CVexalDlg.h"
#include "serial/PortSession.h"
#include "ui/framework/Bitmaps.h"
#include "ui/framework/WaitCursor.h"
#include "ui/messages/MessageDialogs.h"

#include <QEventLoop>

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

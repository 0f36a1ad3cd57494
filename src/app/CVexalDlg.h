// The main window: logo, title, the ON/OFF button of the terminal screen, the status line and
// menu 129. Its initialisation is the program's start-up; its 100 ms timer is the heartbeat that
// serves refresh requests and watches the COM ports.
#pragma once

#include "app/MainMenu.h"
#include "app/MainWindowAccess.h"
#include "serial/PortDiscovery.h"
#include "ui/framework/CDialogBase.h"
#include "ui/framework/ReadableWake.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

class QAction;
class QMenuBar;

class ExchangeService;

class CVexalDlg : public CDialogBase, public MainWindowAccess {
    Q_OBJECT

public:
    // Template 102: client size in dialog units (the menu bar comes on top of it).
    static constexpr int kWidthDlu = 208;
    static constexpr int kHeightDlu = 74;
    static constexpr int kMainTimer = kTickTimer;
    static constexpr int kMainTimerMs = 100;
    // Ticks before the first rescan: about one second after start-up.
    static constexpr int kPortScanStartDelay = 10;

    // commandLine is the process command line as RebuildCommandLine gives it.
    explicit CVexalDlg(std::string commandLine, QWidget* owner = nullptr);

    // True when start-up ended at one of its checks; the window then never shows.
    bool StartupEnded() const { return startupEnded_; }
    // True once start-up ran to its end and the main timer runs.
    bool StartupCompleted() const { return startupCompleted_; }

    void UpdateMenuState() override;
    // Title from the port state; the suffix shows only while connected.
    void UpdateTitle(const QString& suffix);
    // Shows StatusText (and repaints the window).
    void RefreshControls() override;
    void SetStatusText(const QString& text) override { StatusText = text; }
    // The caption of the ON/OFF button, "ON" or "OFF".
    void SetScreenButtonCaption(const QString& caption);
    QPushButton* ScreenButton() const override { return screenButton_; }
    QWidget* DialogParent() override { return this; }

    void StartMainTimer();
    void StopMainTimer();

    // Ends the main window and with it the program.
    void ExitProgram();
    // Lets go of what the program holds before it ends at once (a termination signal): the main
    // timer stops, the exchange service closes (its socket goes) and the port is released.
    // Nothing is written to the settings.
    void LetGoBeforeTheEnd();

    // The service by which vexal-send shares the port; opened at the end of start-up, closed
    // with this window. Null before start-up completed.
    ExchangeService* Exchanges() const { return exchanges_; }

    // The action of a menu item, for tests and the commands.
    QAction* MenuAction(MenuCommand command) const;

    // The status line: "( shortened path )" or "[ Internal Configuration State ]".
    QString StatusText;
    // Port names of the previous scan.
    PortTexts PreviousPortNames;
    int PortScanDelay = kPortScanStartDelay;
    int ScannedPortCount = 0;

    // The newest modeless window opened by command (WindowOpeners.h); each deletes itself when
    // it closes.
    QPointer<QWidget>& Window(MenuCommand command) override { return windows_[command]; }

protected:
    void OnInitDialog() override;
    // The main timer serves the table of steps.
    void OnTimer(int id) override;
    // From the table: while one of its requests is raised, during the start delay, and when port
    // discovery may find a change.
    int TicksUntilDue(int id) const override;
    bool PreTranslateKey(QKeyEvent* event) override;
    void OnOK() override;
    void OnCancel() override;
    void OnCloseBox() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::map<MenuCommand, QPointer<QWidget>> windows_;
    // Start-up, in its order; false when a check ended it.
    bool RunStartup();
    bool CheckSingleInstance();
    bool CheckDisplayScaling();
    bool CheckMenuBarFits();
    void ResetSharedState();
    void DiscoverPortsAtStartup();
    void LoadStartupConfiguration(const std::string& commandLineFile);
    void PlaceMainWindow();
    void EndStartup();
    void OpenExchangeService();

    // The steps of the main timer tick (its table is set in the constructor).
    // Wakes the tick when the port watch has an event (after each discovery that drained it).
    void WatchPortEvents();
    // The start delay, then discovery and the reaction to a changed port count.
    void WatchPorts();
    void ServeRefreshRequest();
    void ReactToPortCountChange(int oldCount);
    void ReportVanishedPort();
    void OfferReconnect(const std::string& newPort);

    void BuildMenuBar();
    void OnMenuCommand(MenuCommand command);
    void OnScreenButton();
    void OnAbout();
    void OnDropFiles(const QStringList& paths);

    std::string commandLine_;
    QMenuBar* menuBar_ = nullptr;
    std::map<MenuCommand, QAction*> actions_;
    QPushButton* screenButton_ = nullptr;
    QLabel* statusLine_ = nullptr;
    QLabel* titleLine_ = nullptr;
    // Wakes the tick for the port watch's events.
    ReadableWake portEvents_{[] { return TakePortEvents(); }};
    bool startupEnded_ = false;
    bool startupCompleted_ = false;
    ExchangeService* exchanges_ = nullptr;
};

#include "app/CVexalDlg.h"

#include "app/DisplayChecks.h"
#include "app/DisplayText.h"
#include "app/ExchangeService.h"
#include "app/FileCommands.h"
#include "app/PortCommands.h"
#include "app/SingleInstance.h"
#include "app/StartupArgs.h"
#include "app/StartupConfig.h"
#include "app/StartupFiles.h"
#include "app/UserFolders.h"
#include "app/WindowOpeners.h"
#include "exchange/RuntimeFolders.h"
#include "serial/PortConnection.h"
#include "serial/PortListChange.h"
#include "serial/SerialGlobals.h"
#include "settings/AtomicFileWriter.h"
#include "settings/SettingChoice.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/AppState.h"
#include "state/NoticeFlags.h"
#include "terminal/TerminalGlobals.h"
#include "ui/about/CAboutBox.h"
#include "ui/about/CSplashPage.h"
#include "ui/framework/Bitmaps.h"
#include "ui/framework/WaitCursor.h"
#include "ui/framework/WindowPlacement.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/messages/SettingsWriteReport.h"
#include "ui/terminal/CTerminalScreen.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The status text as its control can show it: a text wider than the control keeps its brackets
// and both ends, and loses the middle of the file name (after the last '/').
QString FitStatusText(const QString& text, const QLabel& control) {
    const QFontMetrics metrics(control.font());
    const int width = control.contentsRect().width();
    const QString open = QStringLiteral("( ");
    const QString close = QStringLiteral(" )");
    if (metrics.horizontalAdvance(text) <= width || !text.startsWith(open) ||
        !text.endsWith(close)) {
        return text;
    }
    const QString path = text.mid(open.size(), text.size() - open.size() - close.size());
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const QString head = open + path.left(nameStart);
    const int room = width - metrics.horizontalAdvance(head + close);
    return head + metrics.elidedText(path.mid(nameStart), Qt::ElideMiddle, std::max(room, 0)) +
           close;
}

// A tooltip shows a path that looks like markup as it stands.
QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) {
        return text;
    }
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

// The About entry that the window's system menu carries on other systems; here it is in the
// window's context menu (right click on the window).
const QString kAboutEntryText = QStringLiteral("Vexalについて(&A)...");

} // namespace

CVexalDlg::CVexalDlg(std::string commandLine, QWidget* owner)
    : CDialogBase(kWidthDlu, kHeightDlu, owner), commandLine_(std::move(commandLine)) {
    setObjectName(QStringLiteral("CVexalDlg"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Vexal"));
    StatusText = QString::fromLatin1(kInternalStateText);

    AddPicture("logoPicture", 11, 6, LogoBitmap());
    titleLine_ =
        AddStatic("titleText", 68, 13, 124, 8, QStringLiteral("Vexal  :  Serial Port Terminal"));
    QLabel* screenLabel =
        AddStatic("screenLabel", 77, 33, 65, 8, QStringLiteral("Terminal Screen  ---"));
    // The caption leads up to the button: when the UI font is wider than the template's, the
    // label grows to the left so that its dashes are not cut off.
    const int needed = screenLabel->fontMetrics().horizontalAdvance(screenLabel->text()) + 2;
    if (needed > screenLabel->width()) {
        const QRect place = screenLabel->geometry();
        screenLabel->setGeometry(place.right() + 1 - needed, place.y(), needed, place.height());
    }
    screenButton_ = AddButton("screenButton", QStringLiteral("ON"), 143, 29, 49, 17);
    statusLine_ =
        AddStatic("statusText", 16, 54, 176, 14, QStringLiteral("Internal Configuration State"),
                  Qt::AlignHCenter | Qt::AlignVCenter);
    connect(screenButton_, &QPushButton::clicked, this, [this] { OnScreenButton(); });
    // Enter and Esc do nothing here: the window never closes by keyboard, and Enter does not
    // click the ON/OFF button that has the focus.
    SwallowDialogKeys(true, true);

    BuildMenuBar();

    // The main timer tick, in its order: the open requests of the other windows, the refresh,
    // then the port watch (which waits out the start delay first).
    SetTickSteps({
        {.request = &TerminalOpenRequest,
         .serve =
             [this] {
                 OnMenuCommand(MenuCommand::TerminalScreen);
                 TerminalFocusRequest = true;
             }},
        // "Option" and "Function Key Table" in the terminal screen's context menu.
        {.request = &ScreenOptionOpenRequest,
         .serve = [this] { OpenModeless(*FindWindowOpener(MenuCommand::ScreenOption), *this); }},
        {.request = &FunctionKeyTableOpenRequest,
         .serve =
             [this] {
                 if (OpenModeless(*FindWindowOpener(MenuCommand::FunctionKeyTable), *this) !=
                     nullptr) {
                     TerminalRefreshRequest = true;
                 }
             }},
        {.request = &MainRefreshRequest, .serve = [this] { ServeRefreshRequest(); }},
        {.serve = [this] { WatchPorts(); },
         .due =
             [this] {
                 // Discovery may find a change when a port event came or no events can be had.
                 return PortScanDelay > 0 || portEvents_.Woken() || PortDiscoveryEvents().scanDue
                            ? 1
                            : AppTick::kNotDue;
             }},
    });
}

void CVexalDlg::BuildMenuBar() {
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("mainMenuBar"));
    menuBar_->setNativeMenuBar(false);
    // The system's menu font, which may differ from the dialog font the window is built with.
    menuBar_->setFont(QApplication::font("QMenuBar"));
    for (const MenuEntry& entry : MainMenuLayout()) {
        QMenu* menu = menuBar_->addMenu(Q(std::string(entry.title)));
        for (const MenuItemEntry& item : entry.items) {
            if (item.command == MenuCommand::Separator) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(Q(std::string(item.label)));
            const MenuCommand command = item.command;
            connect(action, &QAction::triggered, this, [this, command] { OnMenuCommand(command); });
            actions_[command] = action;
        }
    }
    // The template's client area lies below the menu bar, as a window menu sits above it.
    const int barHeight = menuBar_->sizeHint().height();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != menuBar_) {
            child->move(child->x(), child->y() + barHeight);
        }
    }
    const QSize client = size();
    setFixedSize(client.width(), client.height() + barHeight);
    menuBar_->setGeometry(0, 0, client.width(), barHeight);
}

QAction* CVexalDlg::MenuAction(MenuCommand command) const {
    const auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------------------------
// Start-up

void CVexalDlg::OnInitDialog() {
    if (!RunStartup()) {
        // A check ended the program: the window must not appear at all.
        startupEnded_ = true;
        setAttribute(Qt::WA_DontShowOnScreen, true);
    }
}

bool CVexalDlg::RunStartup() {
    setWindowIcon(ProgramIcon());
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    titleLine_->setFont(bold);

    if (!CheckSingleInstance()) {
        return false;
    }
    {
        CSplashPage splash;
        splash.DoModal();
    }
    if (!CheckDisplayScaling() || !CheckMenuBarFits()) {
        return false;
    }
    ResetSharedState();
    setAcceptDrops(true);

    std::string file = ParseCommandLineFile(commandLine_);
    if (!file.empty()) {
        // A file named relative to the working folder keeps naming it when saved later.
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
        if (!ec) {
            file = absolute.lexically_normal().string();
        }
        ShowTimedInfo(QStringLiteral("Loading user difinition file."));
        file = ValidateStartupFile(file);
        if (file.empty()) {
            ShowTimedInfo(QStringLiteral("Starting in internal configuration mode."));
        }
    }

    DiscoverPortsAtStartup();
    LoadStartupConfiguration(file);
    PlaceMainWindow();
    if (CurrentConfigPath.empty()) {
        ConnectConfiguredPort();
    }
    if (CurrentSettings.START_DISP == "ON") {
        // The terminal screen opens from the first tick, once this window stands.
        TerminalOpenRequest = true;
    } else {
        TerminalCloseRequest = true;
    }
    StatusText = Q(BuildStatusText(CurrentConfigPath));
    EndStartup();
    return true;
}

bool CVexalDlg::CheckSingleInstance() {
    switch (AcquireSingleInstanceLock()) {
    case InstanceLock::Acquired:
        return true;
    case InstanceLock::AlreadyHeld:
        ShowStockMessage(QStringLiteral("\"Vexal\" is already open !"));
        return false;
    case InstanceLock::CannotCreate:
        break;
    }
    ShowStockMessage(QStringLiteral("\"Vexal\" found opening error"));
    return false;
}

bool CVexalDlg::CheckDisplayScaling() {
    const QScreen* shown = screen();
    const double dpi =
        shown != nullptr ? shown->logicalDotsPerInch() * shown->devicePixelRatio() : 0.0;
    DisplayScalePercent = ScalePercentFromDpi(dpi);
    if (IsAcceptedScalePercent(DisplayScalePercent)) {
        return true;
    }
    ShowErrorBox(QStringLiteral(": Error"), {}, QStringLiteral("Windows display scaling Settings"),
                 QStringLiteral("Scaling must be 100, 125, 150 or 175(%)."));
    return false;
}

bool CVexalDlg::CheckMenuBarFits() {
    const QList<QAction*> items = menuBar_->actions();
    if (items.size() < 5) {
        return true;
    }
    const QRect first = menuBar_->actionGeometry(items[0]);
    const QRect help = menuBar_->actionGeometry(items[4]);
    // An item that did not fit is left without a place (it went into the overflow button), or
    // laid out past the bar's end or on a row of its own.
    if (!help.isEmpty() && help.top() == first.top() && menuBar_->rect().contains(help)) {
        return true;
    }
    const int height = QFontInfo(QApplication::font("QMessageBox")).pixelSize();
    ShowErrorBox(QStringLiteral(": Error"), {}, QStringLiteral("Windows Text Font size Settings"),
                 QStringLiteral("Text font size (") + QString::number(std::abs(height)) +
                     QStringLiteral(" ) is too large"));
    return false;
}

void CVexalDlg::ResetSharedState() {
    OperationLog.LogLineCount = 0;
    OperationLog.LogTopLine = 0;
    for (std::string& line : OperationLog.lines) {
        line.clear();
    }
    CommandLine.clear();
    CommandCursor = 0;
    const QSize screenSize = PrimaryScreenSize();
    ScreenWidth = screenSize.width();
    ScreenHeight = screenSize.height();
}

void CVexalDlg::DiscoverPortsAtStartup() {
    // The port table lives in the settings folder, so discovery needs the folder's path now.
    const std::string folder = SettingsFolderPath();
    PortRoots.portTablePath = folder.empty() ? std::string() : folder + "ports.conf";
    DiscoverPorts(Session.portCount);
    TooManyPorts = Session.portCount > kDetailedListMaxPorts;
    BuildPortNames(Session.portCount, Session.portNames);
    PreviousPortNames = Session.portNames;
    WatchPortEvents();
}

void CVexalDlg::LoadStartupConfiguration(const std::string& commandLineFile) {
    const std::string folder = SettingsFolderPath();
    if (folder.empty()) {
        SettingsFilePath.clear();
        ReportUnwritableSettings("$HOME/.config/Vornik/Vexal/Vexal.ini",
                                 "no home folder is known: HOME is not set");
        return;
    }
    SettingsFilePath = folder + "Vexal.ini";
    // The folder is made on both paths: a configuration file named on the first start would
    // otherwise fail to load for want of the folder its working copy goes to.
    std::string reason;
    const bool folderReady = CreateSettingsFolder(folder, reason);
    if (folderReady) {
        RemoveStaleTemporaryFiles(folder);
    }
    if (!commandLineFile.empty()) {
        CurrentConfigPath = LoadConfigFile(SettingsFilePath, commandLineFile, this);
        if (CurrentConfigPath.empty()) {
            if (folderReady) {
                LoadInitialSettings(SettingsFilePath);
            } else {
                ReportUnwritableSettings(SettingsFilePath, reason);
            }
            ShowTimedInfo(QStringLiteral("Starting in internal configuration mode."));
        }
        return;
    }
    if (!folderReady) {
        ReportUnwritableSettings(SettingsFilePath, reason);
        return;
    }
    TidyInitialSettingsFile(SettingsFilePath);
    LoadInitialSettings(SettingsFilePath);
}

void CVexalDlg::PlaceMainWindow() {
    if (CurrentSettings.MAIN_POS == "TR") {
        PlaceWindowAtPercent(this, 98.0, 3.0);
    } else {
        PlaceWindowAtPercent(this, 3.0, 3.0);
    }
}

void CVexalDlg::EndStartup() {
    UpdateTitle({});
    RefreshControls();
    UpdateMenuState();
    StartMainTimer();
    OpenExchangeService();
    startupCompleted_ = true;
}

// Scripts share the port from now on. Without the service Vexal runs as before: vexal-send
// then finds the port in use.
void CVexalDlg::OpenExchangeService() {
    exchanges_ = new ExchangeService(this);
    exchanges_->SetScreenProvider([this]() -> TransactionObserver* {
        return TerminalScreenOpen
                   ? qobject_cast<CTerminalScreen*>(Window(MenuCommand::TerminalScreen).data())
                   : nullptr;
    });
    std::string reason;
    if (exchanges_->Open(LockFolderPath(), reason) != ExchangeService::OpenResult::Opened) {
        std::fprintf(stderr, "vexal: scripts cannot share the port: %s\n", reason.c_str());
    }
}

// ---------------------------------------------------------------------------------------------
// Window state

void CVexalDlg::UpdateMenuState() {
    MenuStateInputs state;
    state.configFileInUse = !CurrentConfigPath.empty();
    state.portConnected = PortConnected(Session);
    state.portConfigured = CurrentSettings.COM_PORT != "NONE";
    state.terminalScreenOpen = TerminalScreenOpen;
    state.functionKeyTableOpen = FunctionKeyTableOpen;
    for (const auto& [command, action] : actions_) {
        action->setEnabled(IsMenuItemEnabled(command, state));
    }
}

void CVexalDlg::UpdateTitle(const QString& suffix) {
    setWindowTitle(
        Q(BuildTitleText(Session.connected, CurrentSettings.COM_PORT, suffix.toStdString())));
    RefreshControls();
}

void CVexalDlg::RefreshControls() {
    statusLine_->setText(FitStatusText(StatusText, *statusLine_));
    // The whole path of the file in use, however much of it the line shows.
    statusLine_->setToolTip(PlainToolTip(Q(CurrentConfigPath)));
    update();
}

void CVexalDlg::SetScreenButtonCaption(const QString& caption) {
    screenButton_->setText(caption);
}

void CVexalDlg::StartMainTimer() {
    SetTickTimer(kMainTimer);
}

void CVexalDlg::StopMainTimer() {
    KillTimer(kMainTimer);
}

void CVexalDlg::LetGoBeforeTheEnd() {
    StopMainTimer();
    if (exchanges_ != nullptr) {
        exchanges_->Close();
    }
    ReleasePort(Session);
}

void CVexalDlg::ExitProgram() {
    StopMainTimer();
    if (exchanges_ != nullptr) {
        exchanges_->Close();
    }
    EndDialog(0);
}

// ---------------------------------------------------------------------------------------------
// The main timer

void CVexalDlg::OnTimer(int id) {
    if (id == kMainTimer) {
        ServeTickSteps();
    }
}

int CVexalDlg::TicksUntilDue(int id) const {
    return id == kMainTimer ? TickStepsDue() : CDialogBase::TicksUntilDue(id);
}

void CVexalDlg::WatchPortEvents() {
    const PortEventSources sources = PortDiscoveryEvents();
    portEvents_.Watch(sources.descriptors, sources.generation);
}

void CVexalDlg::WatchPorts() {
    if (PortScanDelay > 0) {
        --PortScanDelay;
        return;
    }
    for (std::string& description : PortDescriptions) {
        description.clear();
    }
    DiscoverPorts(ScannedPortCount);
    WatchPortEvents();
    const int oldCount = Session.portCount;
    // A change is noticed through the count only.
    if (ScannedPortCount == oldCount) {
        return;
    }
    ReactToPortCountChange(oldCount);
}

void CVexalDlg::ServeRefreshRequest() {
    MainRefreshRequest = false;
    UpdateMenuState();
    SetScreenButtonCaption(TerminalScreenOpen ? QStringLiteral("OFF") : QStringLiteral("ON"));
    UpdateTitle({});
    UpdateMenuState();
    RefreshControls();
}

void CVexalDlg::ReactToPortCountChange(int oldCount) {
    Session.portCount = ScannedPortCount;
    PreviousPortNames = Session.portNames;
    // The list this change began from: a tick during the notice may take a newer one, and this
    // change is judged from its own beginning to the newest list.
    const PortTexts previousNames = PreviousPortNames;
    const WaitCursorSpan wait;
    BuildPortNames(Session.portCount, Session.portNames);

    if (Session.portCount > kDetailedListMaxPorts) {
        TooManyPorts = true;
        if (PortDetailsOpen) {
            const AppTick::ServedMeanwhile ticking(this, kMainTimer);
            ShowInfoBox(QStringLiteral(": Information"), {},
                        QStringLiteral("Too many COM ports to display in the detailed list."),
                        QStringLiteral("The \"Detailed COM Port List\" will be closed."));
            PortDetailsCloseRequest = true;
        }
    } else {
        TooManyPorts = false;
        {
            // The watch goes on while the notice stands: a change meanwhile is announced by the
            // tick that finds it.
            const AppTick::ServedMeanwhile ticking(this, kMainTimer);
            ShowTimedInfo(QStringLiteral("COM port list has been updated."));
        }
        for (std::string& name : Session.portNames) {
            name.clear();
        }
        BuildPortNames(Session.portCount, Session.portNames);
        const PortListChange change =
            ComparePortLists(oldCount, previousNames, Session.portCount, Session.portNames,
                             Session.connected, CurrentSettings.COM_PORT);
        if (change.kind == PortListChangeKind::ConfiguredPortGone) {
            ReportVanishedPort();
        } else if (change.kind == PortListChangeKind::ConfiguredPortBack) {
            OfferReconnect(change.port);
        }
    }

    RefreshControls();
    Session.portCount = ScannedPortCount;
    RaisePortViewRefreshRequests();
}

void CVexalDlg::ReportVanishedPort() {
    StopMainTimer();
    // The device is gone: let go of its handle now, so nothing reads a dead port and the same
    // device can be opened again when it returns.
    ReleasePort(Session);
    ShowPortNotAvailable(CurrentSettings.COM_PORT);
    MainRefreshRequest = true;
    StartMainTimer();
}

void CVexalDlg::OfferReconnect(const std::string& newPort) {
    StopMainTimer();
    const bool ok = AskOkCancel(QStringLiteral(": Confirmation"),
                                QStringLiteral("Do you want to connect to \"") + Q(newPort) +
                                    QStringLiteral("\" ?"),
                                {}, {});
    if (ok) {
        PortDetailsRefreshRequest = true;
        // The port that came back is the configured one (COM_PORT equals newPort).
        ReopenPort(CurrentSettings, Session);
        if (PortConnected(Session)) {
            ShowInfoBox(QStringLiteral(": Information"),
                        QStringLiteral("Successfully connected to  \"") + Q(newPort) +
                            QStringLiteral("\""),
                        {}, {});
            ReportSettingWrite(SetChoice(&SettingsRecord::COM_PORT, newPort));
        } else {
            ShowPortNotAvailable(newPort);
            // For this run only: the settings file keeps its port.
            CurrentSettings.COM_PORT = "NONE";
        }
    } else {
        ReleasePort(Session);
        CurrentSettings.COM_PORT = "NONE";
    }
    StartMainTimer();
}

// ---------------------------------------------------------------------------------------------
// Keys, mouse, drops

bool CVexalDlg::PreTranslateKey(QKeyEvent* event) {
    if (event->type() == QEvent::KeyPress && TerminalScreenOpen) {
        // Typing here belongs to the terminal screen.
        TerminalFocusRequest = true;
        return true;
    }
    return CDialogBase::PreTranslateKey(event);
}

bool CVexalDlg::eventFilter(QObject* watched, QEvent* event) {
    // While the terminal screen is open, Alt combinations must not reach the menu bar either:
    // taking the shortcut override turns them into plain key presses, which are swallowed.
    if (event->type() == QEvent::ShortcutOverride && TerminalScreenOpen &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        event->accept();
        return true;
    }
    return CDialogBase::eventFilter(watched, event);
}

void CVexalDlg::OnOK() {}

void CVexalDlg::OnCancel() {}

void CVexalDlg::OnCloseBox() {
    OnMenuCommand(MenuCommand::Exit);
}

void CVexalDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("windowMenu"));
    QAction* about = menu.addAction(kAboutEntryText);
    about->setObjectName(QStringLiteral("aboutEntry"));
    connect(about, &QAction::triggered, this, [this] { OnAbout(); });
    menu.exec(event->globalPos());
}

void CVexalDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void CVexalDlg::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        OnDropFiles(paths);
    }
}

// ---------------------------------------------------------------------------------------------
// Commands. Every menu item, the ON/OFF button and the window's close box arrive here; each
// case hands over to the command of its own file.

void CVexalDlg::OnMenuCommand(MenuCommand command) {
    if (const WindowOpener* opener = FindWindowOpener(command)) {
        OpenModeless(*opener, *this);
        return;
    }
    switch (command) {
    case MenuCommand::About:
        OnAbout();
        return;
    case MenuCommand::Exit:
        if (ExitCommand()) {
            ExitProgram();
        }
        return;
    case MenuCommand::Connect:
        ConnectCommand();
        return;
    case MenuCommand::Disconnect:
        DisconnectCommand();
        return;
    case MenuCommand::ResetPort:
        ResetPortCommand([this](const QString& suffix) { UpdateTitle(suffix); });
        return;
    case MenuCommand::Open:
        OpenCommand(*this);
        return;
    case MenuCommand::Save:
        SaveCommand();
        return;
    case MenuCommand::SaveAs:
        SaveAsCommand(*this);
        return;
    case MenuCommand::CloseFile:
        CloseFileCommand(*this);
        return;
    case MenuCommand::RestoreDefaults:
        RestoreDefaultsCommand(*this);
        return;
    default:
        // The windows' commands: opened above by their rows.
        return;
    }
}

void CVexalDlg::OnScreenButton() {
    ScreenButtonCommand(*this);
}

void CVexalDlg::OnAbout() {
    CAboutBox about(this);
    about.DoModal();
}

void CVexalDlg::OnDropFiles(const QStringList& paths) {
    // The command asks questions and loads the file once the drop itself has ended, so the
    // program the files came from is not held while they are open.
    QTimer::singleShot(0, this, [this, paths] { DropFilesCommand(*this, paths); });
}

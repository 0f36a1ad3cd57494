/*
 * Builds the monitor's window and brings exchanges from one source at a time into store_: a
 * running Vexal's subscription, a port of its own, or a log file that is followed. Descriptors
 * wake socket notifiers, whose handlers add lines to the store and then call RecordsAdded, which
 * writes the record log, gives the model its new rows, tells the plot and starts the statistics
 * timer. CloseSource ends the present source before another opens, so the handlers of two sources
 * do not run side by side. Polls take the same path through TakePollOutcomes. Settings changes
 * restart one timer, whose end compares the settings as text and writes the file only when they
 * differ.
 */
#include "monitor/MonitorWindow.h"

#include "exchange/RuntimeFolders.h"
#include "monitor/PlotWidget.h"
#include "monitor/StatisticsPanel.h"
#include "send/SendSettings.h"
#include "settings/AtomicFileWriter.h"
#include "terminal/CommandLineEditor.h"
#include "ui/framework/FileDialogs.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// What one turn of the event loop reads of a log, so a large file fills the table while the
// window stays responsive.
constexpr std::size_t kLogBytesPerTurn = 8u << 20;
// How often the statistics panel follows a stream of exchanges.
constexpr int kStatisticsRefreshMs = 250;
// A change of the settings is written this long after the last one, so typing a command or
// dragging the window writes the file once.
constexpr int kSettingsSaveDelayMs = 1000;
// A service that has just made its socket may not listen yet: a few tries, then wait for the
// next socket.
constexpr int kAttachTries = 20;
constexpr int kAttachRetryMs = 100;
// The status text shows this divided by 1000 in whole seconds, so 5000 reads as 5 s and a value
// below 1000 would read as 0 s.
constexpr int kRefusedRetryMs = 5000;

// Ties a filter choice to the untranslated label of its combo box entry; tr is applied when the
// box is filled.
struct StatusChoiceRow {
    RowFilter::StatusChoice choice;
    const char* label;
};
// The position in this array is the index in the status combo box: BuildBars adds the entries in
// this order and ApplyFilter looks the choice up by index. A new entry needs no other change here,
// but the box must not be sorted.
const StatusChoiceRow kStatusChoices[] = {
    {RowFilter::StatusChoice::All, "every status"},
    {RowFilter::StatusChoice::Ok, "ok"},
    {RowFilter::StatusChoice::NotOk, "not ok"},
    {RowFilter::StatusChoice::Timeout, "timeout"},
    {RowFilter::StatusChoice::NoData, "no-data"},
    {RowFilter::StatusChoice::Overflow, "overflow"},
    {RowFilter::StatusChoice::CommError, "comm-error"},
    {RowFilter::StatusChoice::Aborted, "aborted"},
    {RowFilter::StatusChoice::ExpectFailed, "expect-failed"},
    {RowFilter::StatusChoice::Malformed, "malformed"},
};

// The order is fixed by use: the Connect button switches on the index, and AttachVexal,
// OpenOwnPort and OpenLog select 0, 1 and 2.
const char* const kSourceLabels[] = {"Running Vexal", "Own port", "Log file"};

// Quotes a field only when a comma, a quote or a line feed would break the row. Inner quotes are
// doubled before the outer ones are put on, so 5" pipe, new becomes "5"" pipe, new", while plain
// text comes back unchanged.
QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// An error of 0 is replaced by EIO, so a failed write is not explained to the user with the
// system's text for success.
QString WriteFailure(const QString& path, const WriteResult& result) {
    return QObject::tr("%1 cannot be written: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(result.error != 0 ? result.error : EIO)));
}

} // namespace

// The order of the steps matters. The settings are loaded first because BuildBars fills its fields
// from them, the options then overwrite those fields, and the source is opened last because
// opening it touches the labels, the table, the hex pane and the plot made before.
MonitorWindow::MonitorWindow(const MonitorOptions& options, std::string settingsPath,
                             QWidget* parent)
    : QMainWindow(parent), settingsPath_(std::move(settingsPath)) {
    setObjectName(QStringLiteral("monitorWindow"));
    setWindowTitle(tr("Vexal Monitor"));
    std::string note;
    // An empty path means a window without stored settings: nothing is loaded here, and
    // SettingsChanged and SaveSettings do nothing later.
    if (!settingsPath_.empty()) {
        settings_ = LoadMonitorSettings(settingsPath_, note);
    }
    // The comparison text is made from the loaded settings, not taken from the file's bytes, so a
    // file that merely differs in form does not count as a change.
    savedSettings_ = MonitorSettingsText(settings_);
    model_ = new ExchangeTableModel(store_, this);
    statisticsTimer_ = new QTimer(this);
    statisticsTimer_->setSingleShot(true);
    statisticsTimer_->setInterval(kStatisticsRefreshMs);
    connect(statisticsTimer_, &QTimer::timeout, this, &MonitorWindow::RefreshStatistics);
    attachTimer_ = new QTimer(this);
    attachTimer_->setSingleShot(true);
    connect(attachTimer_, &QTimer::timeout, this, &MonitorWindow::TryAttachAgain);
    settingsTimer_ = new QTimer(this);
    settingsTimer_->setSingleShot(true);
    settingsTimer_->setInterval(kSettingsSaveDelayMs);
    connect(settingsTimer_, &QTimer::timeout, this, &MonitorWindow::SaveSettings);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(BuildBars());

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("exchangeTable"));
    table_->setModel(model_);
    table_->installEventFilter(this);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows of one height spare the view from measuring contents, which counts with very many
    // rows.
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    const QFontMetrics metrics = fontMetrics();
    // Widths in digits of the window's font, one for each column of the model's enum in its order.
    // A new column needs a new entry, or the loop reads past the end.
    const int widths[] = {13, 9, 7, 12, 34, 11, 14, 10};
    for (int column = 0; column < ExchangeTableModel::ColumnCount; ++column) {
        table_->setColumnWidth(column,
                               metrics.horizontalAdvance(QLatin1Char('0')) * widths[column]);
    }
    for (const int column : settings_.hiddenColumns) {
        // The numbers come from the settings file, so one outside the model's columns is passed
        // over.
        if (column >= 0 && column < ExchangeTableModel::ColumnCount) {
            table_->setColumnHidden(column, true);
        }
    }
    connect(table_->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& at) {
                // The menu is built anew at each request, so its ticks show the columns as they
                // are now. It lives on the stack, which works because exec returns only when the
                // menu has closed.
                QMenu menu(this);
                for (int column = 0; column < ExchangeTableModel::ColumnCount; ++column) {
                    QAction* action = menu.addAction(
                        model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
                    action->setCheckable(true);
                    action->setChecked(!table_->isColumnHidden(column));
                    connect(action, &QAction::toggled, this, [this, column](bool on) {
                        table_->setColumnHidden(column, !on);
                        SettingsChanged();
                    });
                }
                menu.exec(table_->horizontalHeader()->mapToGlobal(at));
            });
    // The place of the scroll bar has to be read before the rows go in. With value and maximum
    // both 100 the user is at the end; once ten rows have raised the maximum to 110, the same
    // value would look like a user who had scrolled up. The handler of rowsInserted acts on the
    // answer kept here.
    connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] {
        const QScrollBar* bar = table_->verticalScrollBar();
        followRows_ = bar->value() >= bar->maximum();
    });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (followRows_) {
            table_->scrollToBottom();
        }
    });
    // Connected only after setModel, because setting a model gives the view a new selection model
    // and a connection to an earlier one would be lost.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowSelectedHex(); });

    hexPane_ = new QPlainTextEdit(this);
    hexPane_->setObjectName(QStringLiteral("hexPane"));
    hexPane_->setReadOnly(true);
    hexPane_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // One point smaller than the system's fixed font, but not below 7: 10 becomes 9, and 7.5
    // becomes 7. A font sized in pixels reports -1 and so gets 7 as well.
    fixedFont.setPointSizeF(std::max(fixedFont.pointSizeF() - 1.0, 7.0));
    hexPane_->setFont(fixedFont);
    hexPane_->setPlaceholderText(tr("Select a row to see its command and reply in hex"));
    // One dump row (offset, 16 bytes, their text) fits the pane as it opens.
    const int dumpWidth =
        QFontMetrics(fixedFont).horizontalAdvance(QString(79, QLatin1Char('0'))) + 28;

    plot_ = new PlotWidget(store_, this);
    statistics_ = new StatisticsPanel(this);

    auto* top = new QSplitter(Qt::Horizontal, this);
    top->addWidget(table_);
    top->addWidget(hexPane_);
    top->setStretchFactor(0, 1);
    top->setStretchFactor(1, 0);
    // The two widths add up to 1180, the window's width set by resize below, so the hex pane opens
    // at the width of a dump row and the table takes the rest.
    top->setSizes({1180 - dumpWidth, dumpWidth});
    auto* bottom = new QSplitter(Qt::Horizontal, this);
    bottom->addWidget(plot_);
    bottom->addWidget(statistics_);
    bottom->setStretchFactor(0, 4);
    bottom->setStretchFactor(1, 1);
    mainSplitter_ = new QSplitter(Qt::Vertical, this);
    mainSplitter_->setObjectName(QStringLiteral("mainSplitter"));
    mainSplitter_->addWidget(top);
    mainSplitter_->addWidget(bottom);
    mainSplitter_->setStretchFactor(0, 1);
    mainSplitter_->setStretchFactor(1, 1);
    // Moving the handle is the only sign of a new pane layout, so it has to start the save timer
    // itself; the state is read from the splitter when the settings are gathered.
    connect(mainSplitter_, &QSplitter::splitterMoved, this, &MonitorWindow::SettingsChanged);
    layout->addWidget(mainSplitter_, 1);
    setCentralWidget(central);

    sourceState_ = new QLabel(this);
    sourceState_->setObjectName(QStringLiteral("sourceState"));
    rowCount_ = new QLabel(this);
    rowCount_->setObjectName(QStringLiteral("rowCount"));
    statusBar()->addWidget(sourceState_, 1);
    statusBar()->addPermanentWidget(rowCount_);
    settingsState_ = new QLabel(this);
    settingsState_->setObjectName(QStringLiteral("settingsState"));
    settingsState_->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
    settingsState_->hide();
    statusBar()->addPermanentWidget(settingsState_);
    BuildMenus();

    resize(1180, 780);
    // Comes after resize, which therefore counts only while no geometry is stored. The bytes are
    // kept as base64 because the settings hold text.
    if (!settings_.geometry.empty()) {
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(settings_.geometry)));
    }
    // The state can be restored only now that the splitter has both its panes.
    if (!settings_.layout.empty()) {
        mainSplitter_->restoreState(
            QByteArray::fromBase64(QByteArray::fromStdString(settings_.layout)));
    }

    // A flag says whether an expression was given, because an empty one is a choice of its own: it
    // plots every number. One from the options is used for this run but not put into settings_;
    // only ApplyValueExpression does that.
    std::string expression = options.valuesGiven ? options.values : settings_.valueExpression;
    valueExpression_->setText(QString::fromStdString(expression));
    std::string error;
    if (!store_.SetValueExpression(expression, error)) {
        ShowNotice(tr("The value expression is not used: %1").arg(QString::fromStdString(error)),
                   true);
    }
    if (!note.empty()) {
        ShowNotice(QString::fromStdString(note), true);
    }
    if (!options.log.empty() && !recordLog_.Open(options.log, error)) {
        ShowNotice(QString::fromStdString(error), true);
    }
    if (!options.poll.empty()) {
        pollCommand_->setText(QString::fromStdString(options.poll));
    }
    if (options.intervalMs > 0) {
        pollPeriod_->setValue(options.intervalMs);
    }
    if (options.count >= 0) {
        // Cut to the spin box's upper limit before the value is narrowed to int. Without this a
        // count of 5000000000 would wrap to 705032704 and pass for a real request.
        pollCount_->setValue(static_cast<int>(std::min<long long>(options.count, 1 << 30)));
    }
    if (options.durationMs >= 0) {
        pollDuration_->setValue(static_cast<int>(std::min<long long>(options.durationMs, 1 << 30)));
    }

    // A file given in the options wins over a port, and a port over the wish for the running
    // Vexal. With none of them the stored source decides, and whatever is not "port", a first
    // start included, attaches to the running Vexal.
    if (!options.file.empty()) {
        OpenLog(QString::fromStdString(options.file));
    } else if (!options.port.empty()) {
        OpenOwnPort(QString::fromStdString(options.port));
    } else if (options.vexal || settings_.source != "port") {
        AttachVexal();
    } else {
        OpenOwnPort(QString::fromStdString(settings_.port));
    }
    if (!options.poll.empty()) {
        // Through the running Vexal the poll starts once it has answered the subscription.
        pollWhenAttached_ = source_ == SourceKind::Vexal && !subscription_.attached();
        if (!pollWhenAttached_) {
            // For a log file this only shows the notice that a file cannot be polled.
            StartPoll();
        }
    }
    RefreshStatistics();
    // Set last, so that filling the fields, restoring the layout and opening the source do not
    // start the save timer as if the user had changed something.
    settingsWatched_ = true;
}

// The poller is stopped while the members it may be using, such as ownPort_, still exist.
MonitorWindow::~MonitorWindow() {
    poller_.Stop();
}

// Runs before the table, the plot and the status bar exist. The handlers connected here may use
// them only because they run later, so a widget must get its first value before its signal is
// connected wherever the handler touches one of those.
QWidget* MonitorWindow::BuildBars() {
    auto* bars = new QWidget(this);
    auto* rows = new QVBoxLayout(bars);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(3);

    auto* sourceRow = new QHBoxLayout;
    sourceChoice_ = new QComboBox(this);
    sourceChoice_->setObjectName(QStringLiteral("sourceChoice"));
    for (const char* label : kSourceLabels) {
        sourceChoice_->addItem(tr(label));
    }
    sourcePort_ = new QLineEdit(this);
    sourcePort_->setObjectName(QStringLiteral("sourcePort"));
    sourcePort_->setPlaceholderText(tr("COMn (empty: Vexal.ini's port)"));
    sourcePort_->setText(QString::fromStdString(settings_.port));
    sourcePort_->setMaximumWidth(200);
    sourceApply_ = new QPushButton(tr("&Connect"), this);
    sourceApply_->setObjectName(QStringLiteral("sourceApply"));
    // Choosing an entry in the box changes nothing by itself; only this button opens the source.
    // Choosing a file and cancelling the dialog leaves the present source running.
    connect(sourceApply_, &QPushButton::clicked, this, [this] {
        switch (sourceChoice_->currentIndex()) {
        case 0:
            AttachVexal();
            break;
        case 1:
            OpenOwnPort(sourcePort_->text().trimmed());
            break;
        default: {
            const QString path =
                AskFileToOpen(this, tr("Open an exchange log"),
                              tr("Exchange logs (*.jsonl *.json *.log);;All files (*)"), {});
            if (!path.isEmpty()) {
                OpenLog(path);
            }
        }
        }
    });
    sourceRow->addWidget(new QLabel(tr("Source:"), this));
    sourceRow->addWidget(sourceChoice_);
    sourceRow->addWidget(sourcePort_);
    sourceRow->addWidget(sourceApply_);
    sourceRow->addSpacing(16);

    pollCommand_ = new QLineEdit(this);
    pollCommand_->setObjectName(QStringLiteral("pollCommand"));
    pollCommand_->setText(QString::fromStdString(settings_.pollCommand));
    pollCommand_->setPlaceholderText(tr("command to poll"));
    pollPeriod_ = new QSpinBox(this);
    pollPeriod_->setObjectName(QStringLiteral("pollPeriod"));
    pollPeriod_->setRange(kMinPollPeriodMs, 86400000);
    pollPeriod_->setSuffix(tr(" ms"));
    pollPeriod_->setValue(std::max(settings_.pollPeriodMs, kMinPollPeriodMs));
    pollCount_ = new QSpinBox(this);
    pollCount_->setObjectName(QStringLiteral("pollCount"));
    // The lowest value shows the special text in place of a number, so 0 stands for a poll without
    // a count. The duration box works the same way for no time limit.
    pollCount_->setRange(0, 1 << 30);
    pollCount_->setSpecialValueText(tr("no count"));
    pollCount_->setValue(static_cast<int>(std::clamp<long long>(settings_.pollCount, 0, 1 << 30)));
    pollDuration_ = new QSpinBox(this);
    pollDuration_->setObjectName(QStringLiteral("pollDuration"));
    pollDuration_->setRange(0, 1 << 30);
    pollDuration_->setSuffix(tr(" ms"));
    pollDuration_->setSpecialValueText(tr("no time limit"));
    pollDuration_->setValue(
        static_cast<int>(std::clamp<long long>(settings_.pollDurationMs, 0, 1 << 30)));
    pollStart_ = new QPushButton(tr("&Poll"), this);
    pollStart_->setObjectName(QStringLiteral("pollStart"));
    // One button starts and stops. It asks the poller and not its own label, so a poll that has
    // ended by itself is not stopped a second time.
    connect(pollStart_, &QPushButton::clicked, this, [this] {
        if (poller_.running()) {
            StopPoll();
        } else {
            StartPoll();
        }
    });
    // Return only starts a poll; pressed during one it does nothing, so it cannot stop a poll by
    // accident.
    connect(pollCommand_, &QLineEdit::returnPressed, this, [this] {
        if (!poller_.running()) {
            StartPoll();
        }
    });
    connect(pollCommand_, &QLineEdit::textChanged, this, &MonitorWindow::SettingsChanged);
    for (QSpinBox* box : {pollPeriod_, pollCount_, pollDuration_}) {
        connect(box, &QSpinBox::valueChanged, this, &MonitorWindow::SettingsChanged);
    }
    sourceRow->addWidget(new QLabel(tr("Poll:"), this));
    sourceRow->addWidget(pollCommand_, 1);
    sourceRow->addWidget(new QLabel(tr("every"), this));
    sourceRow->addWidget(pollPeriod_);
    sourceRow->addWidget(pollCount_);
    sourceRow->addWidget(pollDuration_);
    sourceRow->addWidget(pollStart_);
    rows->addLayout(sourceRow);

    auto* filterRow = new QHBoxLayout;
    filterText_ = new QLineEdit(this);
    filterText_->setObjectName(QStringLiteral("filterText"));
    filterText_->setPlaceholderText(tr("filter: text in the command or reply"));
    filterText_->setClearButtonEnabled(true);
    filterRegex_ = new QCheckBox(tr("&Regex"), this);
    filterRegex_->setObjectName(QStringLiteral("filterRegex"));
    filterStatus_ = new QComboBox(this);
    filterStatus_->setObjectName(QStringLiteral("filterStatus"));
    // Filled before the signal is connected below: the first entry moves the index from -1 to 0,
    // and ApplyFilter would then run without a table.
    for (const StatusChoiceRow& row : kStatusChoices) {
        filterStatus_->addItem(tr(row.label));
    }
    // The filter follows every keystroke. A regular expression that is not yet whole only brings
    // up a notice, and the filter before it stays in force.
    connect(filterText_, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(filterRegex_, &QCheckBox::toggled, this, [this] { ApplyFilter(); });
    connect(filterStatus_, &QComboBox::currentIndexChanged, this, [this] { ApplyFilter(); });
    valueExpression_ = new QLineEdit(this);
    valueExpression_->setObjectName(QStringLiteral("valueExpression"));
    valueExpression_->setPlaceholderText(
        tr("values: named groups, e.g. T=(?<temp>-?\\d+(\\.\\d+)?); empty: every number"));
    // Unlike the filter, the expression takes effect only on Return, so half-typed groups neither
    // raise a notice nor change the plotted values.
    connect(valueExpression_, &QLineEdit::returnPressed, this,
            &MonitorWindow::ApplyValueExpression);
    auto* pause = new QCheckBox(tr("P&ause plot"), this);
    pause->setObjectName(QStringLiteral("plotPause"));
    connect(pause, &QCheckBox::toggled, this, [this](bool on) { plot_->SetPaused(on); });
    auto* autoscale = new QCheckBox(tr("A&utoscale"), this);
    autoscale->setObjectName(QStringLiteral("plotAutoscale"));
    // Ticked before the connection is made, because the handler calls into plot_, which the
    // constructor creates only after these bars.
    autoscale->setChecked(true);
    connect(autoscale, &QCheckBox::toggled, this, [this](bool on) { plot_->SetAutoscale(on); });
    filterRow->addWidget(filterText_, 2);
    filterRow->addWidget(filterRegex_);
    filterRow->addWidget(filterStatus_);
    filterRow->addSpacing(16);
    filterRow->addWidget(valueExpression_, 3);
    filterRow->addWidget(pause);
    filterRow->addWidget(autoscale);
    rows->addLayout(filterRow);

    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setWordWrap(true);
    notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice_->hide();
    rows->addWidget(notice_);
    return bars;
}

void MonitorWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    // Makes a menu entry with its shortcut and handler. The window is the context of the
    // connection, so the handler is dropped together with it; an empty key sequence leaves the
    // entry without a shortcut.
    auto add = [this](QMenu* menu, const QString& text, const QKeySequence& keys, auto handler) {
        QAction* action = menu->addAction(text);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    add(file, tr("&Open Log..."), QKeySequence::Open, [this] {
        const QString path =
            AskFileToOpen(this, tr("Open an exchange log"),
                          tr("Exchange logs (*.jsonl *.json *.log);;All files (*)"), {});
        if (!path.isEmpty()) {
            OpenLog(path);
        }
    });
    add(file, tr("Attach to the Running &Vexal"), QKeySequence(), [this] { AttachVexal(); });
    file->addSeparator();
    add(file, tr("Export Shown Rows as &CSV..."), QKeySequence(), [this] {
        const QString path =
            AskFileToSave(this, tr("Export the rows shown"), tr("CSV files (*.csv);;All files (*)"),
                          QStringLiteral("exchanges.csv"), QStringLiteral("csv"));
        if (!path.isEmpty()) {
            ExportRows(path, false);
        }
    });
    add(file, tr("Export Shown Rows as &JSON Lines..."), QKeySequence(), [this] {
        const QString path = AskFileToSave(
            this, tr("Export the rows shown"), tr("JSON lines (*.jsonl);;All files (*)"),
            QStringLiteral("exchanges.jsonl"), QStringLiteral("jsonl"));
        if (!path.isEmpty()) {
            ExportRows(path, true);
        }
    });
    add(file, tr("Export Plot as &PNG..."), QKeySequence(), [this] {
        const QString path =
            AskFileToSave(this, tr("Export the plot"), tr("PNG images (*.png);;All files (*)"),
                          QStringLiteral("plot.png"), QStringLiteral("png"));
        if (!path.isEmpty()) {
            ExportPlotImage(path);
        }
    });
    add(file, tr("Export Plot as CS&V..."), QKeySequence(), [this] {
        const QString path = AskFileToSave(this, tr("Export the plotted values"),
                                           tr("CSV files (*.csv);;All files (*)"),
                                           QStringLiteral("plot.csv"), QStringLiteral("csv"));
        if (!path.isEmpty()) {
            ExportPlotCsv(path);
        }
    });
    file->addSeparator();
    add(file, tr("&Quit"), QKeySequence::Quit, [this] { close(); });

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    add(edit, tr("&Copy Rows"), QKeySequence::Copy, [this] { CopySelectedRows(); });
    add(edit, tr("&Find"), QKeySequence::Find, [this] { filterText_->setFocus(); });

    QMenu* view = menuBar()->addMenu(tr("&View"));
    add(view, tr("&Follow the Newest Row"), QKeySequence(Qt::Key_End | Qt::ControlModifier),
        [this] {
            // The flag alone would not last, since it is worked out again from the scroll bar
            // before each insertion. Scrolling to the end is what keeps the table following.
            followRows_ = true;
            table_->scrollToBottom();
        });
    add(view, tr("Plot Follows the &Newest"), QKeySequence(), [this] { plot_->FollowNewest(); });
    add(view, tr("C&lear"), QKeySequence(), [this] {
        store_.Clear();
        // Has to go back to 0 together with the store. After 500 logged records, a count left at
        // 500 would keep the next 500 new ones out of the record log, because RecordsAdded writes
        // only from this index on.
        logged_ = 0;
        model_->Reset();
        hexPane_->clear();
        plot_->DataChanged();
        RefreshStatistics();
    });
}

// There is one notice at a time and the newest replaces the last. Empty text hides the label,
// which is how the other methods clear it after a success.
void MonitorWindow::ShowNotice(const QString& text, bool error) {
    notice_->setText(text);
    notice_->setStyleSheet(error ? QStringLiteral("QLabel { color: #a00000; }") : QString());
    notice_->setVisible(!text.isEmpty());
}

void MonitorWindow::SetSourceState(const QString& text) {
    sourceState_->setText(text);
}

// Leaves no source active, whatever was open, and may be called when nothing is. The poller stops
// first because it may be using ownPort_, and each notifier goes before its descriptor is closed,
// since a notifier must not watch a closed descriptor or a number that has been given to something
// else. The rows in the store stay.
void MonitorWindow::CloseSource() {
    poller_.Stop();
    pollNotifier_.reset();
    logNotifier_.reset();
    subscriptionNotifier_.reset();
    folderNotifier_.reset();
    attachTimer_->stop();
    follower_.Close();
    subscription_.Close();
    folderWatch_.Close();
    ownPort_.Close();
    UpdatePollButton();
}

// Reads the settings again at each call, so a poll starts with the port name they hold at that
// moment. A note from the loading is dropped here.
std::string MonitorWindow::VexalPortName() const {
    std::string note;
    return LoadSettingsReadOnly(WorkingCopyPath(), note).COM_PORT;
}

void MonitorWindow::AttachVexal() {
    CloseSource();
    source_ = SourceKind::Vexal;
    sourceChoice_->setCurrentIndex(0);
    settings_.source = "vexal";
    SettingsChanged();
    // With 0 a failed first try goes straight to watching the folder, without the run of quick
    // retries: no sign of a service starting has been seen yet.
    attachTries_ = 0;
    TryAttachAgain();
}

// Makes one attempt to connect and settles what follows a failure: another try soon, or sleep
// until the folder shows a socket. It is called for a fresh attach, by the retry timer, by the
// folder watch, after a lost connection and after the wait that follows a refusal.
void MonitorWindow::TryAttachAgain() {
    const std::string folder = LockFolderPath();
    std::string reason;
    if (!folder.empty() && subscription_.Connect(folder, reason)) {
        // Once connected the folder no longer matters, so its notifier and then its watch are
        // given up. Being connected is not yet being attached: that shows only in
        // ReadSubscription.
        folderNotifier_.reset();
        folderWatch_.Close();
        subscriptionNotifier_ =
            std::make_unique<QSocketNotifier>(subscription_.fd(), QSocketNotifier::Read);
        connect(subscriptionNotifier_.get(), &QSocketNotifier::activated, this,
                &MonitorWindow::ReadSubscription);
        SetSourceState(tr("Attaching to the running Vexal..."));
        ShowNotice({}, false);
        return;
    }
    // Without a folder there is nothing to watch, so neither timer nor notifier is set and only a
    // new request by the user tries again.
    if (folder.empty()) {
        SetSourceState(tr("No runtime folder: the running Vexal cannot be reached"));
        return;
    }
    // The count is above 0 only after a socket has appeared. It starts at 1 and goes up with each
    // failure, so tries 1 to 19 each plan another 100 ms later and the 20th goes on to the folder
    // watch, after about 1.9 seconds.
    if (attachTries_ > 0 && attachTries_ < kAttachTries) {
        ++attachTries_;
        attachTimer_->start(kAttachRetryMs);
        return;
    }
    // Nothing to attach to: sleep until a service's socket appears in the folder.
    if (!folderNotifier_ && folderWatch_.Watch(folder)) {
        folderNotifier_ =
            std::make_unique<QSocketNotifier>(folderWatch_.fd(), QSocketNotifier::Read);
        connect(folderNotifier_.get(), &QSocketNotifier::activated, this, [this] {
            if (folderWatch_.SocketAppeared()) {
                // Starting from 1 opens the run of quick retries; 0 would send a service that is
                // not listening yet straight back to the wait for the next socket.
                attachTries_ = 1;
                TryAttachAgain();
            }
        });
    }
    SetSourceState(tr("No Vexal is running (%1): the monitor attaches when one starts")
                       .arg(QString::fromStdString(reason)));
}

// Adds the records that have arrived and then deals with a change of state. The attached flag is
// compared before and after the read, so the moment of attaching is acted on once and not at every
// wake.
void MonitorWindow::ReadSubscription() {
    std::string reason;
    const bool before = subscription_.attached();
    const Subscription::Read read = subscription_.ReadAvailable(
        [this](std::string_view body) { store_.AddLine(body); }, reason);
    if (!before && subscription_.attached()) {
        SetSourceState(tr("Attached to the running Vexal: every exchange it ends shows here"));
        if (pollWhenAttached_) {
            // Cleared before the start, so the poll asked for in the options begins once and not
            // again each time the monitor attaches anew.
            pollWhenAttached_ = false;
            StartPoll();
        }
    }
    // Comes before the check for a closed connection, so the last records read still get their
    // rows and their lines in the record log.
    RecordsAdded();
    if (read == Subscription::Read::Closed) {
        if (subscription_.closure() == Subscription::Closure::Refused) {
            // Every place taken (or another user's Vexal): asked again now and then, not at
            // once, so a full service is not flooded.
            subscriptionNotifier_.reset();
            SetSourceState(tr("The running Vexal refused the monitor (%1): it asks again in "
                              "%2 s")
                               .arg(QString::fromStdString(reason))
                               .arg(kRefusedRetryMs / 1000));
            // At its limit the count rules out quick retries: if the attempt after the wait fails
            // to connect, it goes directly to watching the folder.
            attachTries_ = kAttachTries;
            QTimer::singleShot(kRefusedRetryMs, this, [this] {
                // In these five seconds the user may have chosen another source or attached again
                // by hand, so the attempt is made only if Vexal is still the source and no
                // connection is open.
                if (source_ == SourceKind::Vexal && subscription_.fd() < 0) {
                    TryAttachAgain();
                }
            });
            return;
        }
        VexalGone(QString::fromStdString(reason));
    }
}

// Called when an attached or attaching connection closes for a reason other than a refusal. A
// running poll is stopped because it went through that Vexal. One new attempt follows at once, and
// if it connects, it clears the notice shown here.
void MonitorWindow::VexalGone(const QString& reason) {
    subscriptionNotifier_.reset();
    subscription_.Close();
    if (poller_.running()) {
        poller_.Stop();
        UpdatePollButton();
    }
    ShowNotice(tr("The connection to the running Vexal ended: %1. The rows so far stay; the "
                  "monitor attaches again when a Vexal serves.")
                   .arg(reason),
               true);
    attachTries_ = 0;
    TryAttachAgain();
}

// The port is noted in the settings before it is opened, so a port that is busy or unplugged now
// is tried again at the next start. If opening fails the source is still OwnPort, with no port
// open, and the notice says why.
void MonitorWindow::OpenOwnPort(const QString& comName) {
    CloseSource();
    source_ = SourceKind::OwnPort;
    sourceChoice_->setCurrentIndex(1);
    settings_.source = "port";
    settings_.port = comName.toStdString();
    SettingsChanged();
    sourcePort_->setText(comName);
    std::string note;
    const SettingsRecord settings = LoadSettingsReadOnly(WorkingCopyPath(), note);
    std::string message;
    bool inUse = false;
    if (!ownPort_.Open(settings, comName.toStdString(), PortTablePath(), message, inUse)) {
        SetSourceState(tr("No port open"));
        QString text = QString::fromStdString(message);
        if (inUse) {
            text += tr(" - when the running Vexal holds it, choose the source \"Running Vexal\" "
                       "and poll through it");
        }
        ShowNotice(text, true);
        return;
    }
    ShowNotice(note.empty() ? QString() : QString::fromStdString(note), !note.empty());
    SetSourceState(
        tr("Own port %1 open: polls run on it").arg(QString::fromStdString(ownPort_.comName())));
}

// The old rows are cleared only once the new file is open, so a wrong path costs no data, though
// the source before it is already closed. settings_.source is left alone: the next start goes back
// to the running Vexal or the port, not to the file.
void MonitorWindow::OpenLog(const QString& path) {
    CloseSource();
    source_ = SourceKind::File;
    sourceChoice_->setCurrentIndex(2);
    std::string error;
    if (!follower_.Open(path.toStdString(), error)) {
        SetSourceState(tr("No log open"));
        ShowNotice(QString::fromStdString(error), true);
        return;
    }
    settings_.file = path.toStdString();
    SettingsChanged();
    store_.Clear();
    logged_ = 0;
    model_->Reset();
    hexPane_->clear();
    ShowNotice({}, false);
    logNotifier_ = std::make_unique<QSocketNotifier>(follower_.WatchFd(), QSocketNotifier::Read);
    connect(logNotifier_.get(), &QSocketNotifier::activated, this, &MonitorWindow::ReadLog);
    SetSourceState(tr("Following %1").arg(path));
    // What the file already holds is read at once, not when the notifier first reports a change.
    ReadLog();
}

void MonitorWindow::ReadLog() {
    // While a continuation is planned, a wake from the notifier returns here, so one chain of
    // reads runs at a time. The planned turn reads what the wake was about.
    if (readingLog_) {
        return;
    }
    std::string error;
    const LogFollower::Step step = follower_.ReadNew(
        [this](std::string_view line) {
            if (!line.empty()) {
                store_.AddLine(line);
            }
        },
        kLogBytesPerTurn, error);
    switch (step) {
    case LogFollower::Step::Done:
        break;
    case LogFollower::Step::More:
        // The rest in the next turns, so the window draws and answers meanwhile.
        readingLog_ = true;
        // A delay of 0 puts the next piece behind the events already waiting. With 8 MiB a turn, a
        // log of 20 MiB takes about three turns, and its rows show up in steps.
        QTimer::singleShot(0, this, [this] {
            readingLog_ = false;
            ReadLog();
        });
        break;
    case LogFollower::Step::Restarted:
        // The rows from the earlier content would no longer match the file, so they go, and the
        // file is read afresh in the next turn.
        store_.Clear();
        logged_ = 0;
        model_->Reset();
        hexPane_->clear();
        ShowNotice(tr("The log was cut short or replaced: it is read again from its start"), false);
        QTimer::singleShot(0, this, &MonitorWindow::ReadLog);
        break;
    case LogFollower::Step::Failed:
        logNotifier_.reset();
        ShowNotice(QString::fromStdString(error), true);
        break;
    }
    RecordsAdded();
}

// Every path that adds to the store ends here; calling it with nothing new is harmless. Records go
// to the log whether or not the filter lets them through, since the loop counts records of the
// store and not rows.
void MonitorWindow::RecordsAdded() {
    for (; recordLog_.IsOpen() && logged_ < store_.size(); ++logged_) {
        const WriteResult written =
            recordLog_.AppendLine(RecordLine(store_.record(logged_), store_.pool()));
        // The index moves on after a failed write as well, so the loop ends on a full disk; the
        // line is reported and not tried again.
        if (!written) {
            ShowNotice(tr("The log %1 cannot be written: %2")
                           .arg(QString::fromStdString(recordLog_.Path()),
                                QString::fromLocal8Bit(std::strerror(written.error))),
                       true);
        }
    }
    const std::size_t before = static_cast<std::size_t>(model_->rowCount());
    model_->TakeNewRecords();
    // With a filter set, the plot is told only when the number of rows has changed, so records
    // that were filtered out cause no redraw.
    if (static_cast<std::size_t>(model_->rowCount()) != before || !model_->filtered()) {
        plot_->DataChanged();
    }
    // A running timer is left to finish. Restarting it with every batch would put the panel off
    // for as long as records keep coming; this way it is refreshed about every 250 ms under a
    // steady stream.
    if (!statisticsTimer_->isActive()) {
        statisticsTimer_->start();
    }
}

// The panel shows the statistics of the rows the filter lets through, and the scope text says so,
// while the count in the status bar is always that of the whole store.
void MonitorWindow::RefreshStatistics() {
    LiveStatistics& shown = model_->ShownStatistics();
    const QString scope =
        model_->filtered()
            ? tr("the %1 rows shown of %2").arg(model_->rowCount()).arg(store_.size())
            : tr("all %1 rows").arg(store_.size());
    statistics_->Show(shown.Summary(), shown.malformed(), scope);
    rowCount_->setText(tr("%1 rows").arg(store_.size()));
}

void MonitorWindow::ShowSelectedHex() {
    const QModelIndex current = table_->selectionModel()->currentIndex();
    if (!current.isValid()) {
        hexPane_->clear();
        return;
    }
    // The table row is not the record number once a filter is set, so it has to go through the
    // model first.
    const MonitorRecord& record = store_.record(model_->RecordOfRow(current.row()));
    // A line that could not be read as an exchange has no command and reply to show apart, so its
    // own text is dumped whole.
    if (record.malformed) {
        const std::string_view line = record.ReplyText();
        hexPane_->setPlainText(tr("Malformed line (%1 bytes)\n").arg(line.size()) +
                               QString::fromLatin1(HexDumpText(line)));
        return;
    }
    // The store keeps the command as UTF-8, and the dump is to show one byte for each character: é
    // is two bytes in UTF-8 but the single byte E9 in Latin-1.
    const std::string command = Utf8ToLatin1(store_.pool().Command(record));
    const std::string_view reply = record.ReplyBytes();
    hexPane_->setPlainText(
        tr("Command (%1 bytes)\n").arg(command.size()) + QString::fromLatin1(HexDumpText(command)) +
        tr("\nReply (%1 bytes)\n").arg(reply.size()) + QString::fromLatin1(HexDumpText(reply)));
}

// The new filter is built completely before it replaces the old one, so an expression with an
// error leaves the rows as they are. The statistics are refreshed after the model has chosen its
// rows, because they are taken from it.
void MonitorWindow::ApplyFilter() {
    RowFilter filter;
    std::string error;
    if (!filter.SetText(filterText_->text().toStdString(), filterRegex_->isChecked(), error)) {
        ShowNotice(tr("The filter is not used: %1").arg(QString::fromStdString(error)), true);
        return;
    }
    // A box with no entry selected gives -1, which the clamp turns into the first entry, every
    // status.
    filter.SetStatus(kStatusChoices[std::clamp(filterStatus_->currentIndex(), 0,
                                               static_cast<int>(std::size(kStatusChoices)) - 1)]
                         .choice);
    ShowNotice({}, false);
    model_->SetFilter(std::move(filter));
    table_->scrollToBottom();
    followRows_ = true;
    RefreshStatistics();
}

void MonitorWindow::ApplyValueExpression() {
    std::string error;
    const std::string expression = valueExpression_->text().toStdString();
    if (!store_.SetValueExpression(expression, error)) {
        ShowNotice(tr("The value expression is not used: %1").arg(QString::fromStdString(error)),
                   true);
        return;
    }
    // Kept only after the store has accepted it, so an expression with an error is not stored for
    // the next start.
    settings_.valueExpression = expression;
    SettingsChanged();
    ShowNotice({}, false);
    plot_->DataChanged();
    plot_->update();
}

// Reads the plan from the fields and hands it to the poller in the way the source calls for.
// Callers make sure that no poll is running. The notifier, the settings and the button change only
// once the poll has started, so a refused start leaves them as they were.
void MonitorWindow::StartPoll() {
    PollPlan plan;
    // The field's text is turned into Latin-1, so that a character up to U+00FF is one byte of the
    // command.
    plan.command = Utf8ToLatin1(pollCommand_->text().toStdString());
    plan.periodMs = pollPeriod_->value();
    plan.count = pollCount_->value();
    plan.durationMs = pollDuration_->value();
    std::string error;
    bool started = false;
    switch (source_) {
    case SourceKind::Vexal:
        if (!subscription_.attached()) {
            ShowNotice(tr("No Vexal is attached: a poll needs the running Vexal or a port of "
                          "the monitor's own"),
                       true);
            return;
        }
        started = poller_.StartShared(plan, LockFolderPath(), VexalPortName(), error);
        break;
    case SourceKind::OwnPort:
        started = poller_.StartOwn(plan, ownPort_, error);
        break;
    case SourceKind::File:
        ShowNotice(tr("A log file is only read: poll through the running Vexal or a port of "
                      "the monitor's own"),
                   true);
        return;
    }
    if (!started) {
        ShowNotice(tr("The poll cannot start: %1").arg(QString::fromStdString(error)), true);
        return;
    }
    settings_.pollCommand = pollCommand_->text().toStdString();
    settings_.pollPeriodMs = plan.periodMs;
    settings_.pollCount = plan.count;
    settings_.pollDurationMs = plan.durationMs;
    // Made for each poll, and it replaces the one of the poll before.
    pollNotifier_ = std::make_unique<QSocketNotifier>(poller_.WakeFd(), QSocketNotifier::Read);
    connect(pollNotifier_.get(), &QSocketNotifier::activated, this,
            &MonitorWindow::TakePollOutcomes);
    ShowNotice({}, false);
    UpdatePollButton();
}

// The outcomes are taken after the stop, so exchanges that finished until then still become rows.
void MonitorWindow::StopPoll() {
    poller_.Stop();
    TakePollOutcomes();
    UpdatePollButton();
}

void MonitorWindow::TakePollOutcomes() {
    for (PollOutcome& outcome : poller_.Take()) {
        if (!outcome.line.empty()) {
            store_.AddLine(outcome.line, true);
        }
        // The two ordinary endings are known by their exact text, and only other endings raise a
        // notice. If the poller's wording changes, this test has to change with it.
        if (outcome.ended && outcome.message != "the poll is over" &&
            outcome.message != "the poll was stopped") {
            ShowNotice(QString::fromStdString(outcome.message), true);
        }
    }
    RecordsAdded();
    UpdatePollButton();
}

// Called after each start, stop and batch of outcomes, since a poll can also end by itself when
// its count or time is used up.
void MonitorWindow::UpdatePollButton() {
    pollStart_->setText(poller_.running() ? tr("&Stop") : tr("&Poll"));
}

void MonitorWindow::CopySelectedRows() {
    // The selection lists rows in the order they were selected. The set puts them in table order:
    // rows clicked as 7, 2, 5 are copied as 2, 5, 7.
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        rows.insert(index.row());
    }
    QStringList lines;
    for (const int row : rows) {
        QStringList cells;
        for (int column = 0; column < ExchangeTableModel::ColumnCount; ++column) {
            // Only the columns in view are copied, whereas the CSV export writes them all. Cells
            // are parted by tabs and rows by line feeds, which spreadsheets take as a table.
            if (!table_->isColumnHidden(column)) {
                cells << model_->CellText(model_->RecordOfRow(row), column);
            }
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    if (!lines.isEmpty()) {
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
}

// Writes the rows the filter lets through, in table order, either as record lines or as CSV with a
// heading row. The whole text is built in memory and written in one go, so a failure part way does
// not leave half an export in the file's place.
bool MonitorWindow::ExportRows(const QString& path, bool jsonLines) {
    std::string bytes;
    const int rows = model_->rowCount();
    if (jsonLines) {
        for (int row = 0; row < rows; ++row) {
            bytes += RecordLine(store_.record(model_->RecordOfRow(row)), store_.pool());
        }
    } else {
        QStringList header;
        for (int column = 0; column < ExchangeTableModel::ColumnCount; ++column) {
            header << CsvField(
                model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        }
        bytes = header.join(QLatin1Char(',')).toStdString() + "\n";
        for (int row = 0; row < rows; ++row) {
            QStringList cells;
            for (int column = 0; column < ExchangeTableModel::ColumnCount; ++column) {
                cells << CsvField(model_->CellText(model_->RecordOfRow(row), column));
            }
            bytes += cells.join(QLatin1Char(',')).toStdString() + "\n";
        }
    }
    const WriteResult written = WriteFileAtomically(path.toStdString(), bytes);
    if (!written) {
        ShowNotice(WriteFailure(path, written), true);
        return false;
    }
    ShowNotice(tr("%1 rows written to %2").arg(rows).arg(path), false);
    return true;
}

bool MonitorWindow::ExportPlotImage(const QString& path) {
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The picture is the widget as drawn now, with its present size and view.
        plot_->grab().save(&buffer, "PNG");
    }
    const WriteResult written = WriteFileAtomically(path.toStdString(), png.toStdString());
    if (!written) {
        ShowNotice(WriteFailure(path, written), true);
        return false;
    }
    ShowNotice(tr("The plot was written to %1").arg(path), false);
    return true;
}

bool MonitorWindow::ExportPlotCsv(const QString& path) {
    const WriteResult written = WriteFileAtomically(path.toStdString(), plot_->ViewCsv());
    if (!written) {
        ShowNotice(WriteFailure(path, written), true);
        return false;
    }
    ShowNotice(tr("The plotted values were written to %1").arg(path), false);
    return true;
}

void MonitorWindow::keyPressEvent(QKeyEvent* event) {
    // Escape first dismisses a notice; with none shown the key goes on to the base class.
    if (event->key() == Qt::Key_Escape && notice_->isVisible()) {
        ShowNotice({}, false);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool MonitorWindow::eventFilter(QObject* watched, QEvent* event) {
    // The table would copy its current cell alone: Ctrl+C copies the selected rows.
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        CopySelectedRows();
        // True ends the event here, before the table's own handler could replace the clipboard's
        // rows with its single cell.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MonitorWindow::SettingsChanged() {
    if (settingsWatched_ && !settingsPath_.empty()) {
        // Starting a running timer sets it back to its full delay. Ten letters typed 200 ms apart,
        // from 0 to 1800 ms, therefore lead to one save at 2800 ms.
        settingsTimer_->start();
    }
}

// Takes over what only the widgets know. The source, port, file and value expression are missing
// on purpose from this list: they enter settings_ when they are applied, so text typed into those
// fields but not applied is not saved.
void MonitorWindow::GatherSettings() {
    settings_.geometry = saveGeometry().toBase64().toStdString();
    settings_.layout = mainSplitter_->saveState().toBase64().toStdString();
    settings_.hiddenColumns.clear();
    for (int column = 0; column < ExchangeTableModel::ColumnCount; ++column) {
        if (table_->isColumnHidden(column)) {
            settings_.hiddenColumns.push_back(column);
        }
    }
    settings_.pollCommand = pollCommand_->text().toStdString();
    settings_.pollPeriodMs = pollPeriod_->value();
    settings_.pollCount = pollCount_->value();
    settings_.pollDurationMs = pollDuration_->value();
}

// Runs from the timer and directly on closing, and returns false only when a needed write failed.
// Stopping the timer first keeps a pending save from repeating this one.
bool MonitorWindow::SaveSettings() {
    settingsTimer_->stop();
    if (settingsPath_.empty()) {
        return true;
    }
    GatherSettings();
    const std::string text = MonitorSettingsText(settings_);
    // Undone changes need no write: a column hidden and shown again gives the same text as before.
    if (text == savedSettings_) {
        return true;
    }
    const WriteResult written = SaveMonitorSettings(settingsPath_, settings_);
    if (!written) {
        // Said once, however often it fails again; the settings stay in force in the window
        // and the next change tries again.
        const QString failure =
            tr("The settings are not saved: %1")
                .arg(WriteFailure(QString::fromStdString(settingsPath_), written));
        // isHidden asks whether the label itself was hidden, which stays right even while the
        // whole window is not on screen.
        if (settingsState_->text() != failure || settingsState_->isHidden()) {
            settingsState_->setText(failure);
            settingsState_->show();
        }
        return false;
    }
    // Updated only after a successful write, so after a failure the text still differs and the
    // next save tries again.
    savedSettings_ = text;
    settingsState_->hide();
    settingsState_->clear();
    return true;
}

// The source is closed first, so nothing arrives while the settings are written. A failed save
// does not keep the window open.
void MonitorWindow::closeEvent(QCloseEvent* event) {
    CloseSource();
    if (!SaveSettings()) {
        // The status bar that shows the failure is about to go, so the same text is printed for
        // whoever started the program from a terminal.
        std::fprintf(stderr, "vexal-monitor: %s\n",
                     settingsState_->text().toLocal8Bit().constData());
    }
    event->accept();
}

// A drag sends many of these events; each only restarts the save timer, and the position itself is
// read when the timer ends.
void MonitorWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    SettingsChanged();
}

void MonitorWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    SettingsChanged();
}

// The monitor's main window: where the exchanges come from (the running Vexal, a port of its
// own, a log file), the poll bar, the filter and value fields, the exchange table with the hex
// pane of the selected row, the live plot and the statistics.
#pragma once

#include "monitor/ExchangeTableModel.h"
#include "monitor/core/ExchangeStore.h"
#include "monitor/core/LogFollower.h"
#include "monitor/core/MonitorArgs.h"
#include "monitor/core/MonitorSettings.h"
#include "monitor/core/Poller.h"
#include "monitor/core/Subscription.h"
#include "terminal/ExchangeLog.h"

#include <QMainWindow>

#include <memory>

class PlotWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSocketNotifier;
class QSpinBox;
class QSplitter;
class QTableView;
class QTimer;
class StatisticsPanel;

class MonitorWindow : public QMainWindow {
    Q_OBJECT
public:
    // settingsPath: the monitor's settings file ("" keeps nothing). A --log that cannot be
    // opened is said in the window (main.cpp refuses it before).
    MonitorWindow(const MonitorOptions& options, std::string settingsPath,
                  QWidget* parent = nullptr);
    ~MonitorWindow() override;

    enum class SourceKind { Vexal, OwnPort, File };
    SourceKind source() const { return source_; }
    ExchangeStore& store() { return store_; }
    ExchangeTableModel& model() { return *model_; }
    PlotWidget& plot() { return *plot_; }
    QTableView& table() { return *table_; }
    // Whether a log is still being read in (the rest waits for the next turns of the loop).
    bool readingLog() const { return readingLog_; }

    // The sources, as the source bar and File > Open choose them.
    void AttachVexal();
    void OpenOwnPort(const QString& comName);
    void OpenLog(const QString& path);
    void StartPoll();
    void StopPoll();
    bool ExportRows(const QString& path, bool jsonLines);
    bool ExportPlotImage(const QString& path);
    bool ExportPlotCsv(const QString& path);
    void CopySelectedRows();
    void ApplyValueExpression();
    void ApplyFilter();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    QWidget* BuildBars();
    void CloseSource();
    void ShowNotice(const QString& text, bool error);
    void SetSourceState(const QString& text);
    void RecordsAdded();
    void RefreshStatistics();
    void ShowSelectedHex();
    void ReadLog();
    void ReadSubscription();
    void VexalGone(const QString& reason);
    void TryAttachAgain();
    void TakePollOutcomes();
    void UpdatePollButton();
    void SettingsChanged();
    void GatherSettings();
    bool SaveSettings();
    std::string VexalPortName() const;

    std::string settingsPath_;
    MonitorSettings settings_;
    std::string savedSettings_;    // the text last written (or read): nothing new, nothing written
    bool settingsWatched_ = false; // set once the window is built: changes from then on are saved
    ExchangeStore store_;
    ExchangeTableModel* model_;
    SourceKind source_ = SourceKind::Vexal;

    LogFollower follower_;
    Subscription subscription_;
    FolderWatch folderWatch_;
    OwnPort ownPort_;
    ExchangeLog recordLog_;  // --log
    std::size_t logged_ = 0; // records of the store written to the log
    Poller poller_;
    std::unique_ptr<QSocketNotifier> logNotifier_;
    std::unique_ptr<QSocketNotifier> subscriptionNotifier_;
    std::unique_ptr<QSocketNotifier> folderNotifier_;
    std::unique_ptr<QSocketNotifier> pollNotifier_;
    QTimer* statisticsTimer_;
    QTimer* attachTimer_;
    QTimer* settingsTimer_;
    int attachTries_ = 0;
    bool followRows_ = true;
    bool pollWhenAttached_ = false; // --poll given before the running Vexal answered
    bool readingLog_ = false;

    QComboBox* sourceChoice_;
    QLineEdit* sourcePort_;
    QPushButton* sourceApply_;
    QLineEdit* pollCommand_;
    QSpinBox* pollPeriod_;
    QSpinBox* pollCount_;
    QSpinBox* pollDuration_;
    QPushButton* pollStart_;
    QLineEdit* filterText_;
    QCheckBox* filterRegex_;
    QComboBox* filterStatus_;
    QLineEdit* valueExpression_;
    QLabel* notice_;
    QTableView* table_;
    QPlainTextEdit* hexPane_;
    PlotWidget* plot_;
    StatisticsPanel* statistics_;
    QSplitter* mainSplitter_;
    QLabel* sourceState_;
    QLabel* rowCount_;
    QLabel* settingsState_;
};

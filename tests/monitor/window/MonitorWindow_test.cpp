/*
 * Drives the whole monitor window as a user would, with real key and mouse events, and reads the
 * outcome from its labels, table, plot, store and files. Most input comes from a log file: Line
 * makes an exchange, Append adds it to the file and the window picks it up while events run, so a
 * test waits with WaitUntil before it looks at rows. Widgets are found by object name and menu
 * entries by text, which makes those strings part of what is tested. The fixture points the
 * configuration and runtime folders into a temporary home before a window opens.
 */
#include "monitor/MonitorWindow.h"
#include "monitor/PlotWidget.h"

#include "DevsimProcess.h"
#include "TempFolder.h"
#include "terminal/ExchangeLog.h"
#include "terminal/Framing.h"
#include "ui/framework/FileDialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the event loop until the condition holds or the time is up. The condition is asked once
// more at the end, so one that turns true in the last round still counts. It may therefore be
// called again after it has held and must not change anything.
template <typename Condition> bool WaitUntil(Condition condition, int ms = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return condition();
}

std::string Line(int i, int status = StatusOk) {
    ExchangeRecord record;
    record.written =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1798761600000 + i * 100));
    record.port = "COM20";
    record.path = "/tmp/ttyV0";
    record.command = "MEAS?";
    char reply[64];
    std::snprintf(reply, sizeof reply, "T=%d.5 V=3.3", 20 + i % 7);
    // The text lacks the carriage return that the bytes keep, which is why the hex pane counts one
    // byte more than the text has.
    record.reply = status == StatusOk ? reply : "";
    record.replyBytes = status == StatusOk ? std::string(reply) + "\r" : "";
    record.status = status;
    record.roundTripUs = status == StatusOk ? 400 + i : -1;
    record.replyEnd = status == StatusOk ? 1 : 3;
    return FormatExchangeLine(record);
}

// Opens, writes and closes each time, as a separate writer of the log would, and creates the file
// when it is missing. A failed assertion ends only this function, not the test that called it.
void Append(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

class MonitorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A home of the test's own: no Vexal of the machine is found, nothing of the user's
        // settings is touched.
        std::filesystem::create_directories(home_.str() + "/run");
        // The mode create_directories gives depends on the umask; a runtime folder has to be open
        // to its owner alone.
        chmod((home_.str() + "/run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (home_.str() + "/run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_.str() + "/cfg").c_str(), 1);
        // Only a path so far: the file comes into being with the first Append.
        log_ = home_.file("exchanges.jsonl");
    }
    // The answerers capture locals of the test body by reference. Those are gone by now, so the
    // answerer must not stay for the next test.
    void TearDown() override { SetFileDialogAnswerer({}); }

    std::unique_ptr<MonitorWindow> Open(MonitorOptions options) {
        auto window = std::make_unique<MonitorWindow>(options, settingsPath());
        window->show();
        return window;
    }
    std::string settingsPath() const { return home_.str() + "/cfg/Vornik/Vexal/Monitor.json"; }
    // A name that is not found is reported here, but the null pointer is still returned, since a
    // fatal assertion cannot be used in a function that returns a value.
    template <typename T> static T* Find(QWidget& window, const char* name) {
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // The text must match to the letter, including the ampersand of the shortcut: the two CSV
    // exports differ in where it stands.
    static QAction* MenuAction(QWidget& window, const QString& text) {
        for (QAction* action : window.findChildren<QAction*>()) {
            if (action->text() == text) {
                return action;
            }
        }
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }

    TempFolder home_;
    std::string log_;
};

TEST_F(MonitorWindowTest, ALogIsShownAtOnceAndFollowedAsItGrows) {
    std::string lines;
    for (int i = 0; i < 300; ++i) {
        lines += Line(i);
    }
    lines += "a line that is no exchange\n";
    Append(log_, lines);
    MonitorOptions options;
    options.file = log_;
    auto window = Open(options);
    auto* table = Find<QTableView>(*window, "exchangeTable");
    ASSERT_TRUE(WaitUntil([&] { return table->model()->rowCount() == 301; }));
    EXPECT_EQ(table->model()->index(0, ExchangeTableModel::Command).data().toString(), "MEAS?");
    EXPECT_EQ(table->model()->index(300, ExchangeTableModel::Status).data().toString(),
              "malformed");
    auto* statistics = Find<QLabel>(*window, "statisticsFigures");
    ASSERT_TRUE(WaitUntil([&] { return statistics->text().contains("malformed lines 1"); }))
        << statistics->text().toStdString();
    // The malformed line has a row of its own but is not counted among the exchanges.
    EXPECT_TRUE(statistics->text().contains("exchanges 300   ok 300"));

    // The newest row stays in view as rows come, as a terminal follows its output...
    QScrollBar* bar = table->verticalScrollBar();
    // The view must be at its end before more lines come, or the check after them would not show
    // that it follows.
    ASSERT_TRUE(WaitUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
    Append(log_, Line(300) + Line(301, StatusTimeout));
    ASSERT_TRUE(WaitUntil([&] { return table->model()->rowCount() == 303; }));
    EXPECT_TRUE(WaitUntil([&] { return bar->value() == bar->maximum(); }));
    // ...until the user scrolls away.
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    // Being at the top has to be settled first; only then does the next row show that the view
    // stays.
    ASSERT_TRUE(WaitUntil([&] { return bar->value() == 0; }));
    Append(log_, Line(302));
    ASSERT_TRUE(WaitUntil([&] { return table->model()->rowCount() == 304; }));
    EXPECT_EQ(bar->value(), 0);
    // A torn line waits for its end.
    const std::string torn = Line(303);
    Append(log_, torn.substr(0, 30));
    // Nothing will happen that could be waited for, so the window gets a fixed time in which it
    // could wrongly take the 30 bytes for a row.
    QTest::qWait(50);
    EXPECT_EQ(table->model()->rowCount(), 304);
    Append(log_, torn.substr(30));
    EXPECT_TRUE(WaitUntil([&] { return table->model()->rowCount() == 305; }));
}

TEST_F(MonitorWindowTest, TheSelectedRowShowsItsBytesInHexAndCopiesAsText) {
    Append(log_, Line(0) + Line(1) + Line(2));
    MonitorOptions options;
    options.file = log_;
    auto window = Open(options);
    auto* table = Find<QTableView>(*window, "exchangeTable");
    ASSERT_TRUE(WaitUntil([&] { return table->model()->rowCount() == 3; }));
    // visualRect gives coordinates of the viewport, so the click goes to the viewport and not to
    // the table.
    const QRect cell = table->visualRect(table->model()->index(1, ExchangeTableModel::Reply));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    auto* hex = Find<QPlainTextEdit>(*window, "hexPane");
    // "T=21.5 V=3.3" has 12 characters; the carriage return makes 13 bytes and shows as a dot in
    // the text column.
    EXPECT_EQ(hex->toPlainText(),
              "Command (5 bytes)\n"
              "00000000  4d 45 41 53 3f                                    |MEAS?|\n"
              "\nReply (13 bytes)\n"
              "00000000  54 3d 32 31 2e 35 20 56  3d 33 2e 33 0d           |T=21.5 V=3.3.|\n");

    // Shift extends the selection from row 1 to row 2, so two rows are copied.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      table->visualRect(table->model()->index(2, 0)).center());
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QApplication::clipboard()->text().split('\n');
    // Both rows end in a newline, so splitting gives two lines and an empty rest.
    ASSERT_EQ(copied.size(), 3);
    EXPECT_TRUE(copied[0].contains("\tlog\tCOM20\tMEAS?\tT=21.5 V=3.3\tok\t0.401\tdelimiter"))
        << copied[0].toStdString();
    EXPECT_TRUE(copied[1].contains("T=22.5 V=3.3")) << copied[1].toStdString();
}

TEST_F(MonitorWindowTest, FiltersByTextExpressionAndStatusWithTheirStatistics) {
    std::string lines;
    for (int i = 0; i < 20; ++i) {
        lines += Line(i, i % 5 == 4 ? StatusTimeout : StatusOk);
    }
    Append(log_, lines);
    MonitorOptions options;
    options.file = log_;
    auto window = Open(options);
    auto* table = Find<QTableView>(*window, "exchangeTable");
    ASSERT_TRUE(WaitUntil([&] { return table->model()->rowCount() == 20; }));

    auto* text = Find<QLineEdit>(*window, "filterText");
    // Plain text is matched without regard to case: "t=23" finds "T=23.5", which comes where i % 7
    // is 3.
    QTest::keyClicks(text, "t=23");
    EXPECT_EQ(table->model()->rowCount(), 3); // replies of i = 3, 10, 17
    auto* statistics = Find<QLabel>(*window, "statisticsFigures");
    EXPECT_TRUE(statistics->text().contains("the 3 rows shown of 20"))
        << statistics->text().toStdString();

    text->clear();
    QTest::mouseClick(Find<QCheckBox>(*window, "filterRegex"), Qt::LeftButton);
    // The expression takes 20 and 21 degrees, where i % 7 is 0 or 1.
    QTest::keyClicks(text, "T=2[01]\\.");
    EXPECT_EQ(table->model()->rowCount(), 5); // 0, 1, 7, 8, 15 (14 timed out)
    // A faulty expression says why and keeps the rows shown.
    QTest::keyClicks(text, "(");
    auto* notice = Find<QLabel>(*window, "notice");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().startsWith("The filter is not used:"))
        << notice->text().toStdString();
    EXPECT_EQ(table->model()->rowCount(), 5);

    // With the text empty the status alone decides, although the expression box is still ticked.
    text->clear();
    auto* status = Find<QComboBox>(*window, "filterStatus");
    status->setCurrentIndex(status->findText("timeout"));
    EXPECT_EQ(table->model()->rowCount(), 4);
    EXPECT_TRUE(statistics->text().contains("exchanges 4   ok 0\ntime-outs 4"))
        << statistics->text().toStdString();
}

TEST_F(MonitorWindowTest, ExportsTheRowsShownAndSaysWhyAnExportFails) {
    Append(log_, Line(0) + Line(1, StatusTimeout) + Line(2));
    MonitorOptions options;
    options.file = log_;
    auto window = Open(options);
    auto* table = Find<QTableView>(*window, "exchangeTable");
    ASSERT_TRUE(WaitUntil([&] { return table->model()->rowCount() == 3; }));
    auto* status = Find<QComboBox>(*window, "filterStatus");
    status->setCurrentIndex(status->findText("ok"));

    QString answer = QString::fromStdString(home_.file("rows.jsonl"));
    // The answer is captured by reference: assigning a new path below changes what the next dialog
    // returns, without setting the answerer again.
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return answer; });
    MenuAction(*window, "Export Shown Rows as &JSON Lines...")->trigger();
    // The exported lines equal the log's byte for byte, so an export can be opened as a log again.
    EXPECT_EQ(ReadBytes(home_.file("rows.jsonl")), Line(0) + Line(2));

    answer = QString::fromStdString(home_.file("rows.csv"));
    MenuAction(*window, "Export Shown Rows as &CSV...")->trigger();
    const std::string csv = ReadBytes(home_.file("rows.csv"));
    EXPECT_EQ(csv.substr(0, csv.find('\n')),
              "Time,Source,Port,Command,Reply,Status,Round trip (ms),Ended by");
    EXPECT_NE(csv.find(",log,COM20,MEAS?,T=22.5 V=3.3,ok,0.402,delimiter\n"), std::string::npos)
        << csv;

    // The parent folder does not exist, so opening the file fails, and the reason of the system
    // must reach the notice.
    answer = QString::fromStdString(home_.file("no/such/folder/rows.csv"));
    MenuAction(*window, "Export Shown Rows as &CSV...")->trigger();
    auto* notice = Find<QLabel>(*window, "notice");
    EXPECT_TRUE(notice->text().contains("cannot be written: No such file or directory"))
        << notice->text().toStdString();

    answer = QString::fromStdString(home_.file("plot.png"));
    MenuAction(*window, "Export Plot as &PNG...")->trigger();
    QImage png;
    EXPECT_TRUE(png.load(answer));
    // The picture has device pixels, more than the widget's size on a scaled screen.
    EXPECT_EQ(png.size(), window->plot().size() * window->plot().devicePixelRatio());
}

TEST_F(MonitorWindowTest, ValuesOfTheRepliesAreSeriesAndAFaultyExpressionIsRefused) {
    Append(log_, Line(0) + Line(1) + Line(2));
    MonitorOptions options;
    options.file = log_;
    auto window = Open(options);
    ASSERT_TRUE(WaitUntil([&] { return window->store().size() == 3; }));
    // Every number: T and V, beside the round trip.
    ASSERT_EQ(window->store().series().size(), 3u);
    // Halves are exact in a float, so comparing for equality is sound here.
    EXPECT_EQ(window->store().series()[1].values.ToVector(),
              (std::vector<float>{20.5f, 21.5f, 22.5f}));

    auto* expression = Find<QLineEdit>(*window, "valueExpression");
    // The closing parenthesis is missing. The field is applied on Return, and after the refusal it
    // keeps its text, so typing the one character completes it.
    QTest::keyClicks(expression, "T=(?<temp>[\\d.]+");
    QTest::keyClick(expression, Qt::Key_Return);
    auto* notice = Find<QLabel>(*window, "notice");
    EXPECT_TRUE(notice->text().startsWith("The value expression is not used:"));
    ASSERT_EQ(window->store().series().size(), 3u);

    QTest::keyClick(expression, Qt::Key_ParenRight);
    QTest::keyClick(expression, Qt::Key_Return);
    ASSERT_EQ(window->store().series().size(), 2u);
    EXPECT_EQ(window->store().series()[1].name, "temp");
    // The new expression is applied to the three exchanges already stored, not just to later ones.
    EXPECT_EQ(window->store().series()[1].size(), 3u);
}

// The plot follows the newest exchange; the wheel zooms the time around the pointer, dragging
// pans into the past, a double click follows again; the values in view export as CSV.
TEST_F(MonitorWindowTest, ThePlotZoomsPansFollowsAndExportsItsValues) {
    std::string lines;
    for (int i = 0; i < 600; ++i) { // a minute at 10 Hz
        lines += Line(i);
    }
    Append(log_, lines);
    MonitorOptions options;
    options.file = log_;
    auto window = Open(options);
    ASSERT_TRUE(WaitUntil([&] { return window->store().size() == 600; }));
    PlotWidget& plot = window->plot();
    ASSERT_TRUE(plot.following());
    const double last = window->store().series()[1].Seconds(599);
    // The store can have all rows before the plot has moved to them, so this is a wait of its own.
    ASSERT_TRUE(WaitUntil([&] { return plot.to() >= last; }));
    EXPECT_LE(plot.from(), last);
    const double span = plot.to() - plot.from();

    const QPoint middle = plot.rect().center();
    // A wheel step is 120 units, so 240 are two steps, and 0.8 * 0.8 leaves 0.64 of the span.
    QWheelEvent wheel(middle, plot.mapToGlobal(middle), {}, QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &wheel);
    EXPECT_NEAR(plot.to() - plot.from(), span * 0.64, span * 0.01) << "two steps of 0.8";
    EXPECT_TRUE(plot.following()) << "zooming keeps the newest in view";

    QTest::mousePress(&plot, Qt::LeftButton, {}, middle);
    // Dragging to the right brings earlier times into view, which ends following.
    QTest::mouseMove(&plot, middle + QPoint(200, 0));
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, middle + QPoint(200, 0));
    EXPECT_FALSE(plot.following());
    EXPECT_LT(plot.to(), last) << "dragged into the past";
    // Taken after the drag and before the export, these are the bounds the exported rows are
    // counted against.
    const double from = plot.from();
    const double to = plot.to();

    QString answer = QString::fromStdString(home_.file("plot.csv"));
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return answer; });
    MenuAction(*window, "Export Plot as CS&V...")->trigger();
    const std::string csv = ReadBytes(home_.file("plot.csv"));
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "time,round trip (ms),1,2");
    // One row per exchange in view, its round trip and both numbers of its reply.
    int rows = 0;
    for (int i = 0; i < 600; ++i) {
        const double t = window->store().series()[1].Seconds(static_cast<std::size_t>(i));
        rows += t >= from && t <= to ? 1 : 0;
    }
    // The extra line is the header.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), rows + 1);
    // The values are stored as floats, yet 3.3 must be written as such and not with the digits of
    // its rounding error.
    EXPECT_NE(csv.find(",3.3\n"), std::string::npos) << csv.substr(0, 300);

    QTest::mouseDClick(&plot, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(plot.following());
    EXPECT_GE(plot.to(), last);
}

TEST_F(MonitorWindowTest, KeepsItsOwnSettingsBesideVexalIni) {
    {
        MonitorOptions options;
        options.file = log_;
        Append(log_, Line(0));
        auto window = Open(options);
        auto* command = Find<QLineEdit>(*window, "pollCommand");
        command->setText("TEMP?");
        window->close();
    }
    const std::string saved = ReadBytes(settingsPath());
    EXPECT_NE(saved.find("\"poll_command\": \"TEMP?\""), std::string::npos) << saved;
    EXPECT_FALSE(std::filesystem::exists(home_.str() + "/cfg/Vornik/Vexal/Vexal.ini"));
    MonitorOptions options;
    options.file = log_;
    auto window = Open(options);
    EXPECT_EQ(Find<QLineEdit>(*window, "pollCommand")->text(), "TEMP?");
}

TEST_F(MonitorWindowTest, AChangedSettingIsSavedSoonAfterAndAFailedSaveIsSaid) {
    Append(log_, Line(0));
    MonitorOptions options;
    options.file = log_;
    auto window = Open(options);
    auto* command = Find<QLineEdit>(*window, "pollCommand");
    auto* state = Find<QLabel>(*window, "settingsState");
    command->setFocus();
    // With the old text selected, typing replaces it instead of adding to it.
    command->selectAll();
    QTest::keyClicks(command, "TEMP?");
    // Saved while the window is open: a monitor that is killed keeps what the user set.
    EXPECT_TRUE(WaitUntil([&] {
        return ReadBytes(settingsPath()).find("\"poll_command\": \"TEMP?\"") != std::string::npos;
    })) << ReadBytes(settingsPath());

    // The settings folder turns into a file: the save fails, the status bar says why, the
    // window keeps the setting.
    const std::string folder = home_.str() + "/cfg/Vornik/Vexal";
    std::filesystem::remove_all(folder);
    // A path that leads through a plain file fails with ENOTDIR, the reason the message must name.
    Append(folder, "not a folder");
    QTest::keyClicks(command, "1");
    ASSERT_TRUE(WaitUntil([&] { return state->isVisible(); }));
    EXPECT_EQ(state->text().toStdString(), "The settings are not saved: " + settingsPath() +
                                               " cannot be written: " + std::strerror(ENOTDIR));
    EXPECT_EQ(command->text(), "TEMP?1");

    // The folder is back: the next change is saved and the message goes.
    std::filesystem::remove(folder);
    QTest::keyClicks(command, "2");
    EXPECT_TRUE(WaitUntil([&] { return state->isHidden(); }));
    EXPECT_NE(ReadBytes(settingsPath()).find("\"poll_command\": \"TEMP?12\""), std::string::npos);
}

TEST_F(MonitorWindowTest, AColumnHiddenThroughTheHeaderMenuStaysHiddenAfterARestart) {
    Append(log_, Line(0));
    MonitorOptions options;
    options.file = log_;
    auto window = Open(options);
    QHeaderView* header = window->table().horizontalHeader();
    // The settings keep the column by its index, so the check of the title below guards against a
    // changed order of columns.
    constexpr int kPort = 2;
    ASSERT_EQ(
        window->model().headerData(kPort, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
        "Port");
    ASSERT_FALSE(window->table().isColumnHidden(kPort));
    // Right click on the header; in its menu a click on "Port" takes the tick away.
    bool clicked = false;
    // Queued before the menu opens, because the menu holds up sendEvent until it closes; the timer
    // fires inside that wait.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed assertion leaves only this lambda, so the test checks the clicked flag
        // afterwards.
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (action->text() == "Port") {
                EXPECT_TRUE(action->isChecked());
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                clicked = true;
            }
        }
        // Ends the menu even when no entry matched, or the test would hang in it.
        menu->close();
    });
    const QPoint at = header->viewport()->rect().center();
    QContextMenuEvent right(QContextMenuEvent::Mouse, at, header->viewport()->mapToGlobal(at));
    QApplication::sendEvent(header->viewport(), &right);
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(window->table().isColumnHidden(kPort));
    EXPECT_FALSE(window->table().isColumnHidden(kPort + 1));

    // Saved without closing; a monitor started again (the first one gone as if killed) hides it.
    ASSERT_TRUE(WaitUntil([&] {
        return ReadBytes(settingsPath()).find("\"hidden_columns\": [\n    2\n  ]") !=
               std::string::npos;
    })) << ReadBytes(settingsPath());
    window.reset();
    window = Open(options);
    EXPECT_TRUE(window->table().isColumnHidden(kPort));
    EXPECT_FALSE(window->table().isColumnHidden(kPort - 1));
}

TEST_F(MonitorWindowTest, TheReadoutNamesTheTimeAndValuesOfThePointNearestThePointer) {
    std::string lines;
    for (int i = 0; i < 10; ++i) { // a second at 10 Hz
        lines += Line(i);
    }
    Append(log_, lines);
    MonitorOptions options;
    options.file = log_;
    auto window = Open(options);
    ASSERT_TRUE(WaitUntil([&] { return window->store().size() == 10; }));
    PlotWidget& plot = window->plot();
    // The points (times 1798761600.0 + i * 0.1) in view with the middle of the plot near the
    // fifth (i = 4): whatever the margins, it is the point nearest the middle.
    plot.SetView(1798761600.0 - 0.08, 1798761600.0 + 0.92);
    EXPECT_TRUE(plot.ReadoutLines().isEmpty());
    QTest::mouseMove(&plot, plot.rect().center());
    const QStringList readout = plot.ReadoutLines();
    ASSERT_EQ(readout.size(), 4) << readout.join('|').toStdString();
    // The expected text comes from the same function, as it depends on the machine's time zone.
    EXPECT_EQ(readout[0].toStdString(), LocalTimeText(1798761600000 + 400));
    EXPECT_EQ(readout[1], "round trip (ms) = 0.404");
    EXPECT_EQ(readout[2], "1 = 24.5");
    EXPECT_EQ(readout[3], "2 = 3.3");
    // The pointer leaves the plot: no readout.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&plot, &leave);
    EXPECT_TRUE(plot.ReadoutLines().isEmpty());
}

TEST_F(MonitorWindowTest, AnUnreadableLogAndAMissingVexalAreSaidSo) {
    MonitorOptions options;
    options.file = home_.file("missing.jsonl");
    auto window = Open(options);
    auto* notice = Find<QLabel>(*window, "notice");
    EXPECT_TRUE(notice->text().contains("No such file or directory"))
        << notice->text().toStdString();
    // The runtime folder of the fixture is empty, so there is no socket to attach to.
    window->AttachVexal();
    auto* state = Find<QLabel>(*window, "sourceState");
    EXPECT_TRUE(state->text().startsWith("No Vexal is running")) << state->text().toStdString();
    QTest::mouseClick(Find<QPushButton>(*window, "pollStart"), Qt::LeftButton);
    EXPECT_TRUE(notice->text().startsWith("No Vexal is attached")) << notice->text().toStdString();
}

// A port of the monitor's own: held by another program it is refused with the reason and a
// pointer to the running Vexal; once free it opens, and a poll runs its exchanges on it.
TEST_F(MonitorWindowTest, PollsOnAPortOfItsOwnOnceNobodyElseHoldsIt) {
    const std::string folder = home_.str() + "/cfg/Vornik/Vexal/";
    // The simulator writes its port table here, where the window looks up COM7, so the folder must
    // exist before it starts.
    std::filesystem::create_directories(folder);
    DevsimProcess device;
    ASSERT_TRUE(device.start(
        {"--link", home_.file("ttyV"), "--table", folder + "ports.conf", "--com", "7"}))
        << device.error();
    const int holder = open(home_.file("ttyV").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // A flock lock belongs to the opened file, not to the process, so this one also shuts out the
    // window's own opening of the port.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    MonitorOptions options;
    options.port = "COM7";
    auto window = Open(options);
    auto* notice = Find<QLabel>(*window, "notice");
    EXPECT_TRUE(notice->text().startsWith("COM7: in use:")) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains("Running Vexal")) << notice->text().toStdString();

    // Closing the only descriptor gives up the lock; applying the same source again then succeeds.
    close(holder);
    QTest::mouseClick(Find<QPushButton>(*window, "sourceApply"), Qt::LeftButton);
    auto* state = Find<QLabel>(*window, "sourceState");
    EXPECT_EQ(state->text(), "Own port COM7 open: polls run on it");
    Find<QLineEdit>(*window, "pollCommand")->setText("MEAS?");
    Find<QSpinBox>(*window, "pollPeriod")->setValue(10);
    // After five exchanges the poll ends by itself, which the button shows by reading "&Poll"
    // again.
    Find<QSpinBox>(*window, "pollCount")->setValue(5);
    QTest::mouseClick(Find<QPushButton>(*window, "pollStart"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return window->store().size() == 5; }));
    for (std::size_t i = 0; i < 5; ++i) {
        const MonitorRecord& record = window->store().record(i);
        EXPECT_EQ(record.source, RecordSource::OwnPort);
        EXPECT_EQ(record.ReplyText().substr(0, 2), "T=");
    }
    // Temperature, voltage and current are the series beside the round trip.
    EXPECT_EQ(window->store().series().size(), 4u);
    EXPECT_TRUE(
        WaitUntil([&] { return Find<QPushButton>(*window, "pollStart")->text() == "&Poll"; }));
}

} // namespace

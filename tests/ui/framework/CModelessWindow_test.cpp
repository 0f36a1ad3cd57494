// The modeless-window base: its open flag, its table of tick steps, the one application tick
// that serves every window, and the window life of every modeless window of the program.
#include "ScreenTestDevice.h"
#include "TempFolder.h"
#include "UiTestSupport.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/NoticeFlags.h"
#include "ui/fkey/CSetMem.h"
#include "ui/framework/AppTick.h"
#include "ui/framework/CModelessWindow.h"
#include "ui/framework/ReadableWake.h"
#include "ui/messages/MessageDialogs.h"
#include "ui/messages/SettingsWriteReport.h"
#include "ui/option/CCommandFormat.h"
#include "ui/option/CMainOption.h"
#include "ui/option/CScreenOption.h"
#include "ui/port/CPortDetails.h"
#include "ui/port/CPortNum.h"
#include "ui/port/CPortSettings.h"
#include "ui/terminal/CTerminalScreen.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

bool RefreshRequest = false;
bool FocusRequest = false;
bool CloseRequest = false;
bool WindowOpen = false;

// A window whose steps write what they do into a journal.
class StepWindow : public CModelessWindow {
public:
    explicit StepWindow(std::vector<std::string>& journal)
        : CModelessWindow(80, 40), journal_(journal) {
        SetTickSteps({
            {nullptr, [this] { ++ticks; }},
            {&RefreshRequest,
             [this] {
                 journal_.push_back(RefreshRequest ? "refresh, flag up" : "refresh");
                 // A step may raise a request again; it is served on the next tick.
                 if (refreshAgain) {
                     refreshAgain = false;
                     RefreshRequest = true;
                 }
             }},
            {&FocusRequest, [this] { journal_.push_back("focus"); }, [this] { return focusReady; }},
            CloseStep(&CloseRequest),
            {nullptr, [this] { journal_.push_back("after close"); }},
        });
    }
    int ticks = 0;
    bool refreshAgain = false;
    bool focusReady = true;

private:
    std::vector<std::string>& journal_;
};

class ModelessWindowTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        RefreshRequest = FocusRequest = CloseRequest = WindowOpen = false;
    }
    StepWindow* Open() {
        auto* window = new StepWindow(journal_);
        window->ShowModeless(&WindowOpen);
        return window;
    }
    std::vector<std::string> journal_;
};

} // namespace

TEST_F(ModelessWindowTest, StepsServeTheirRequestsInTableOrderLoweringEachFirst) {
    QPointer<StepWindow> window = Open();
    EXPECT_TRUE(WindowOpen);
    ASSERT_TRUE(WaitUntil([&] { return window->ticks >= 1; }, 5000));
    journal_.clear();
    window->refreshAgain = true;
    FocusRequest = true;
    RefreshRequest = true;
    ASSERT_TRUE(WaitForFlag(FocusRequest, false));
    EXPECT_EQ(journal_, (std::vector<std::string>{"refresh", "focus", "after close"}));
    ASSERT_TRUE(WaitForFlag(RefreshRequest, false));
    EXPECT_EQ(journal_.at(3), "refresh");

    // A step that is not ready keeps its request for a later tick.
    window->focusReady = false;
    FocusRequest = true;
    ASSERT_TRUE(NextTick());
    EXPECT_TRUE(FocusRequest);
    window->focusReady = true;
    EXPECT_TRUE(WaitForFlag(FocusRequest, false));
    window->close();
    EXPECT_TRUE(WaitForDeletion(window));
}

TEST_F(ModelessWindowTest, TheCloseRequestEndsTheWindowWithinItsTick) {
    QPointer<StepWindow> window = Open();
    ASSERT_TRUE(WaitUntil([&] { return window->ticks >= 1; }, 5000));
    journal_.clear();
    window->RequestClose();
    EXPECT_FALSE(WindowOpen) << "lowered at once, before the window goes";
    EXPECT_TRUE(CloseRequest);
    EXPECT_TRUE(WaitForDeletion(window));
    EXPECT_FALSE(CloseRequest);
    EXPECT_TRUE(journal_.empty()) << "no step after the close ran";
    EXPECT_EQ(AppTick::JoinedCount(), 0);
}

TEST_F(ModelessWindowTest, AWindowShownLaterKeepsTheFlagWhenTheOlderOneGoes) {
    QPointer<StepWindow> older = Open();
    older->RequestClose();
    QPointer<StepWindow> newer = Open();
    EXPECT_TRUE(WindowOpen);
    older->close();
    EXPECT_TRUE(WaitForDeletion(older));
    EXPECT_TRUE(WindowOpen);
    CloseRequest = false;
    newer->close();
    EXPECT_TRUE(WaitForDeletion(newer));
    EXPECT_FALSE(WindowOpen);
}

namespace {

// A window that records which round of the application tick served it, and can open a nested
// event loop from its tick, as a message box does.
class RoundWindow : public CDialogBase {
public:
    RoundWindow() : CDialogBase(40, 20) { SetTickTimer(1); }
    std::vector<long long> rounds;
    int depth = 0;
    int deepest = 0;
    int nestedMs = 0;
    // The ticks another window had when the nested loop began and when it ended.
    const RoundWindow* other = nullptr;
    std::size_t otherBefore = 0;
    std::size_t otherAfter = 0;

protected:
    void OnTimer(int) override {
        ++depth;
        deepest = std::max(deepest, depth);
        rounds.push_back(AppTick::ServedTicks());
        if (nestedMs > 0) {
            const int ms = nestedMs;
            nestedMs = 0;
            otherBefore = other->rounds.size();
            QEventLoop loop;
            QTimer::singleShot(ms, &loop, &QEventLoop::quit);
            loop.exec();
            otherAfter = other->rounds.size();
        }
        --depth;
    }
};

} // namespace

TEST_F(ModelessWindowTest, OneTickServesEveryWindowAndANestedLoopHoldsOnlyItsOwnWindow) {
    RoundWindow first;
    RoundWindow second;
    ASSERT_TRUE(
        WaitUntil([&] { return first.rounds.size() >= 3 && second.rounds.size() >= 3; }, 5000));
    // Both windows are served in the same rounds: one wake for the two.
    const std::vector<long long> a(first.rounds.end() - 2, first.rounds.end());
    const std::vector<long long> b(second.rounds.end() - 2, second.rounds.end());
    EXPECT_EQ(a, b);

    // While the first window's tick waits in a nested loop, the second keeps ticking and the
    // first is not served again inside its own tick.
    first.other = &second;
    first.nestedMs = 450;
    ASSERT_TRUE(WaitUntil([&] { return first.nestedMs == 0 && first.depth == 0; }, 5000));
    EXPECT_GE(first.otherAfter, first.otherBefore + 2);
    EXPECT_EQ(first.deepest, 1);
    first.KillTimer(1);
    second.KillTimer(1);
    EXPECT_EQ(AppTick::JoinedCount(), 0);
}

namespace {

bool PollRequest = false;
bool SleepyClose = false;

// A window with a request, a step that has work every third tick of its own (as the cursor
// blink), and a step that follows input only. It records the ticks left out before each tick.
class SleepyWindow : public CModelessWindow {
public:
    SleepyWindow() : CModelessWindow(40, 20) {
        SetTickSteps({
            {&PollRequest, [this] { ++requests; }},
            {nullptr,
             [this] { ++counted; },
             {},
             [this] { return timed ? 3 - counted % 3 : AppTick::kNotDue; }},
            {nullptr, [this] { ++ticks; }, {}, [] { return AppTick::kNotDue; }},
            CloseStep(&SleepyClose),
        });
    }
    int requests = 0;
    int ticks = 0;
    // Counts every tick while timed, the left-out ones included.
    int counted = 0;
    bool timed = false;
    std::vector<int> skipped;

protected:
    void TicksSkipped(int id, int count) override {
        skipped.push_back(count);
        if (id == kTickTimer && timed) {
            counted += count;
        }
    }
};

class TicklessTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        PollRequest = SleepyClose = false;
        WindowOpen = false;
    }
};

} // namespace

// With nothing due the tick sleeps; a request raised from outside any handler (as by code of
// another layer) is found before the thread sleeps again and served, and the tick sleeps after.
TEST_F(TicklessTest, TheTickSleepsUntilARequestAndServesItThenSleepsAgain) {
    auto* window = new SleepyWindow;
    window->ShowModeless(&WindowOpen);
    const QPointer<SleepyWindow> alive(window);
    ASSERT_TRUE(WaitUntil([] { return AppTick::Asleep(); }, 5000));
    const int ticks = window->ticks;
    PollRequest = true;
    ASSERT_TRUE(WaitUntil([&] { return window->requests == 1; }, 5000));
    EXPECT_FALSE(PollRequest);
    EXPECT_TRUE(WaitUntil([] { return AppTick::Asleep(); }, 5000));
    // A wake (input, the notice hook) serves every step.
    const int before = window->ticks;
    WakeNoticeTick();
    ASSERT_TRUE(WaitUntil([&] { return window->ticks > before; }, 5000));
    EXPECT_GE(before, ticks);
    window->RequestClose();
    ASSERT_TRUE(WaitForDeletion(alive));
}

// A step with work every third tick wakes the thread on those ticks alone; the two between are
// left out and counted, so the step keeps its rhythm.
TEST_F(TicklessTest, ATimedStepWakesOnlyOnItsTicksAndCountsTheOnesLeftOut) {
    auto* window = new SleepyWindow;
    window->ShowModeless(&WindowOpen);
    const QPointer<SleepyWindow> alive(window);
    ASSERT_TRUE(WaitUntil([] { return AppTick::Asleep(); }, 5000));
    window->timed = true;
    window->skipped.clear();
    AppTick::Recheck();
    ASSERT_TRUE(WaitUntil([&] { return window->skipped.size() >= 3; }, 5000));
    // Each tick after the first found two left out before it.
    const std::vector<int> later(window->skipped.begin() + 1, window->skipped.end());
    EXPECT_EQ(later, std::vector<int>(later.size(), 2));
    EXPECT_FALSE(AppTick::Asleep());
    window->timed = false;
    window->RequestClose();
    ASSERT_TRUE(WaitForDeletion(alive));
}

// A readable descriptor wakes the sleeping tick once; it is watched again only when its owner
// gives it anew (after reading it).
TEST_F(TicklessTest, AReadableDescriptorWakesTheTickOnceUntilWatchedAgain) {
    auto* window = new SleepyWindow;
    window->ShowModeless(&WindowOpen);
    const QPointer<SleepyWindow> alive(window);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ReadableWake wake;
    wake.Watch({fds[0]}, 1);
    EXPECT_EQ(wake.Watching(), 1);
    ASSERT_TRUE(WaitUntil([] { return AppTick::Asleep(); }, 5000));
    const int ticks = window->ticks;
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    ASSERT_TRUE(WaitUntil([&] { return window->ticks > ticks; }, 5000));
    EXPECT_TRUE(wake.Woken());
    EXPECT_EQ(wake.Watching(), 0);
    // Unread, it keeps nobody awake.
    EXPECT_TRUE(WaitUntil([] { return AppTick::Asleep(); }, 5000));
    char byte = 0;
    ASSERT_EQ(read(fds[0], &byte, 1), 1);
    wake.Watch({fds[0]}, 1);
    EXPECT_FALSE(wake.Woken());
    EXPECT_EQ(wake.Watching(), 1);
    close(fds[0]);
    close(fds[1]);
    window->RequestClose();
    ASSERT_TRUE(WaitForDeletion(alive));
}

// ---------------------------------------------------------------------------------------------
// Window life of every modeless window of the program: a close asked for while the window's own
// box is open waits until the handler that opened the box has returned.

namespace {

// One modeless window class: how its opener makes it, its open flag and the request that closes
// it (none: the window has no close request, the close box closes it).
struct ModelessKind {
    const char* name;
    std::function<CModelessWindow*()> make;
    bool* openFlag;
    bool* closeRequest;
};

// Every modeless window class of the program.
std::vector<ModelessKind> Kinds() {
    return {
        {"CPortNum", [] { return new CPortNum; }, &PortNumberOpen, &PortNumberCloseRequest},
        {"CPortDetails", [] { return new CPortDetails; }, &PortDetailsOpen,
         &PortDetailsCloseRequest},
        {"CPortSettings", [] { return new CPortSettings; }, nullptr, nullptr},
        {"CCommandFormat", [] { return new CCommandFormat; }, &CommandFormatOpen,
         &CommandFormatCloseRequest},
        {"CScreenOption", [] { return new CScreenOption; }, &ScreenOptionOpen,
         &ScreenOptionCloseRequest},
        {"CMainOption", [] { return new CMainOption; }, &MainOptionOpen, &MainOptionCloseRequest},
        {"CSetMem", [] { return new CSetMem; }, &FunctionKeyTableOpen,
         &FunctionKeyTableCloseRequest},
        {"CTerminalScreen", [] { return new CTerminalScreen(CurrentSettings, Session); },
         &TerminalScreenOpen, &TerminalCloseRequest},
    };
}

// Runs body as the window's own handler of a click on it, the way its buttons do.
class HandlerOnClick : public QObject {
public:
    explicit HandlerOnClick(std::function<void()> body) : body_(std::move(body)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            body_();
            handlerReturned = true;
            return true;
        }
        return false;
    }
    bool handlerReturned = false;

private:
    std::function<void()> body_;
};

void ShowBox(const char* text) {
    ShowInfoBox(QStringLiteral(": Information"), QString::fromLatin1(text), {}, {});
}

class WindowLifeTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ResetScreenTestState();
        ResetSettingsWriteReport();
        SettingsFilePath = temp_.file("Vexal.ini");
        ASSERT_TRUE(WriteDefaultSettingsFile(SettingsFilePath));
        ASSERT_TRUE(SaveSettingsRecord(SettingsFilePath, CurrentSettings));
    }
    void TearDown() override {
        ResetSettingsWriteReport();
        SettingsFilePath.clear();
        UiTest::TearDown();
    }
    TempFolder temp_;
};

} // namespace

TEST_F(WindowLifeTest, ACloseAskedForWhileItsOwnBoxIsOpenWaitsForTheHandler) {
    for (const ModelessKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        QPointer<CModelessWindow> window = kind.make();
        window->ShowModeless(kind.openFlag);
        ASSERT_TRUE(NextTick());
        HandlerOnClick handler([] { ShowBox("A box of its own"); });
        window->installEventFilter(&handler);

        bool aliveWhileAsked = false;
        bool visibleWhileAsked = false;
        ModalAnswer answer({ModalAction::Button(QStringLiteral("okButton"))});
        answer.SetOnSeen([&](QWidget*) {
            // As the main window does while the box waits: the window is asked to close, and
            // its ticks go on in the box's loop.
            if (kind.closeRequest != nullptr) {
                *kind.closeRequest = true;
            } else {
                window->close();
            }
            NextTick();
            NextTick();
            aliveWhileAsked = !window.isNull();
            visibleWhileAsked = aliveWhileAsked && window->isVisible();
        });
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_TRUE(answer.Answered());
        EXPECT_TRUE(handler.handlerReturned);
        EXPECT_TRUE(aliveWhileAsked);
        EXPECT_TRUE(visibleWhileAsked);
        EXPECT_TRUE(WaitForDeletion(window)) << "closed once the handler returned";
        if (kind.openFlag != nullptr) {
            EXPECT_FALSE(*kind.openFlag);
        }
        if (kind.closeRequest != nullptr) {
            EXPECT_FALSE(*kind.closeRequest);
        }
    }
}

// Two boxes of one handler, with the close asked for while the first is open, asked for between
// the two, or carried out between them: the window stays while the handler runs (its ticks go
// on in the second box's loop), its object until the handler has returned.
TEST_F(WindowLifeTest, ACloseBetweenTwoBoxesOfOneHandlerWaitsForTheHandler) {
    enum class Close { AskedInFirstBox, AskedBetweenBoxes, CarriedOutBetweenBoxes };
    const struct {
        const char* what;
        Close close;
    } ways[] = {
        {"asked for in the first box", Close::AskedInFirstBox},
        {"asked for between the boxes", Close::AskedBetweenBoxes},
        {"carried out between the boxes", Close::CarriedOutBetweenBoxes},
    };
    for (const ModelessKind& kind : Kinds()) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(kind.name) + ", " + way.what);
            QPointer<CModelessWindow> window = kind.make();
            window->ShowModeless(kind.openFlag);
            ASSERT_TRUE(NextTick());
            const auto askToClose = [&] {
                if (kind.closeRequest != nullptr) {
                    *kind.closeRequest = true;
                } else {
                    window->close();
                }
            };
            bool aliveInSecond = false;
            bool visibleInSecond = false;
            bool aliveAfterSecond = false;
            HandlerOnClick handler([&] {
                {
                    ModalAnswer first({ModalAction::Button(QStringLiteral("okButton"))});
                    first.SetOnSeen([&](QWidget*) {
                        if (way.close == Close::AskedInFirstBox) {
                            askToClose();
                            NextTick();
                        }
                    });
                    ShowBox("The first box");
                }
                if (way.close == Close::AskedBetweenBoxes) {
                    askToClose();
                } else if (way.close == Close::CarriedOutBetweenBoxes) {
                    window->EndDialog(0);
                }
                ModalAnswer second({ModalAction::Button(QStringLiteral("okButton"))});
                second.SetOnSeen([&](QWidget*) {
                    // A window still open ticks in the box's loop; deferred deletions are
                    // delivered as a loop would.
                    if (!window.isNull() && window->isVisible()) {
                        NextTick();
                        NextTick();
                    }
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    aliveInSecond = !window.isNull();
                    visibleInSecond = aliveInSecond && window->isVisible();
                });
                ShowBox("The second box");
                aliveAfterSecond = !window.isNull();
                if (aliveAfterSecond) {
                    // The handler goes on with its window.
                    window->setWindowTitle(QStringLiteral("After the second box"));
                }
            });
            window->installEventFilter(&handler);
            QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(2, 2));
            EXPECT_TRUE(handler.handlerReturned);
            EXPECT_TRUE(aliveInSecond);
            EXPECT_TRUE(aliveAfterSecond);
            if (way.close != Close::CarriedOutBetweenBoxes && kind.closeRequest != nullptr) {
                // The second box belongs to the window as well. (A close box is carried out as
                // soon as the box it waited for has closed.)
                EXPECT_TRUE(visibleInSecond);
            }
            EXPECT_TRUE(WaitForDeletion(window)) << "closed once the handler returned";
            if (kind.openFlag != nullptr) {
                EXPECT_FALSE(*kind.openFlag);
            }
            if (kind.closeRequest != nullptr) {
                EXPECT_FALSE(*kind.closeRequest);
            }
        }
    }
}

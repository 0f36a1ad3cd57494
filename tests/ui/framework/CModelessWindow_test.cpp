// The modeless-window base: its open flag, its table of tick steps, and the one application tick
// that serves every window.
#include "ui/framework/CModelessWindow.h"

#include "UiTestSupport.h"
#include "ui/framework/AppTick.h"

#include <QEventLoop>
#include <QPointer>
#include <QTest>

#include <string>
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

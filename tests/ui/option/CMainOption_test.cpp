// The main dialog option window on the offscreen platform: real clicks and keys, the settings
// file on disk.
#include "ui/option/CMainOption.h"

#include "FileSizeLimit.h"
#include "OptionWindowTest.h"
#include "ui/framework/AppTick.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

namespace {

class MainOptionTest : public OptionWindowTest {
protected:
    CMainOption* Open() { return OpenWindow<CMainOption>(&MainOptionOpen); }
};

// The numbers are x, y, width and height in dialog units. The label spans 12 to 12 + 115 = 127,
// past the first choice at 110, so the two rectangles overlap by 17 units.
const TemplateControl kTemplate[] = {
    {"labelPosition", "Startup Display Position  ---", 12, 7, 115, 8},
    {"radioTopLeft", "TOP - LEFT", 110, 7, 51, 10},
    {"radioTopRight", "TOP - RIGHT", 167, 7, 57, 10},
    {"okButton", "OK", 163, 24, 62, 14},
};

} // namespace

TEST_F(MainOptionTest, TemplatePlacesLabelsAndTheGroup) {
    CMainOption* window = Open();
    SaveShot(window, QStringLiteral("CMainOption"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vexal - Main Dialog Optiom"));
    EXPECT_EQ(window->size(), window->DluRect(0, 0, 239, 47).size());
    ExpectTemplatePlaces(*window, kTemplate);
    EXPECT_EQ(Find<QRadioButton>(QStringLiteral("radioTopRight"))->group(),
              Find<QRadioButton>(QStringLiteral("radioTopLeft"))->group());
    EXPECT_TRUE(Button("okButton")->isDefault());
    EXPECT_TRUE(Checked("radioTopLeft"));
    // The label reaches under TOP - LEFT by the template; its text must still show whole.
    QLabel* label = Label(QStringLiteral("labelPosition"));
    // Measures the text itself, not the label's rectangle, which overlaps the button by design of
    // the template.
    EXPECT_LE(label->x() + label->fontMetrics().horizontalAdvance(label->text()),
              Find<QWidget>(QStringLiteral("radioTopLeft"))->x())
        << "the text runs under the first choice";
    EXPECT_TRUE(ClippedControls(window).isEmpty())
        << ClippedControls(window).join(' ').toStdString();
}

TEST_F(MainOptionTest, EveryClickWritesItsPositionAlsoWhenSelected) {
    struct Case {
        const char* control;
        const char* value;
    };
    // TR appears twice in a row so that the second click lands on a button that is already
    // selected. The first row does the same for TL, the position shown on opening.
    const Case cases[] = {{"radioTopLeft", "TL"},
                          {"radioTopRight", "TR"},
                          {"radioTopRight", "TR"},
                          {"radioTopLeft", "TL"}};
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // Plants a value that no button writes. If a click skipped the write, "XX" would still be
        // in the file.
        ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "MAIN_POS=", "XX"));
        Click(QString::fromLatin1(c.control));
        EXPECT_EQ(CurrentSettings.MAIN_POS, c.value);
        EXPECT_EQ(Stored("MAIN_POS="), c.value);
        EXPECT_TRUE(Checked(c.control));
    }
    EXPECT_FALSE(MainRefreshRequest) << "the main window moves at the next start-up only";
}

TEST_F(MainOptionTest, AnUnknownPositionShowsTopLeftAndWritesNothing) {
    Hold(&SettingsRecord::MAIN_POS, "BL");
    Open();
    EXPECT_TRUE(Checked("radioTopLeft"));
    EXPECT_FALSE(Checked("radioTopRight"));
    // Unlike the command format window, this one leaves the unknown value in the record and merely
    // shows the first choice.
    EXPECT_EQ(CurrentSettings.MAIN_POS, "BL");
    // Waits for a tick so that a delayed write would be caught as well.
    ASSERT_TRUE(NextTick());
    EXPECT_EQ(Stored("MAIN_POS="), "BL");
}

TEST_F(MainOptionTest, EnterAndEscCloseItAndLowerTheOpenFlag) {
    // Each pass opens a new window, as the key closes the previous one. Waiting for its deletion
    // keeps the two from overlapping.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        Open();
        Press(key);
        EXPECT_TRUE(WaitForDeletion(window_));
        EXPECT_FALSE(MainOptionOpen);
    }
    Open();
    Click(QStringLiteral("okButton"));
    EXPECT_TRUE(WaitForDeletion(window_));
    EXPECT_FALSE(MainOptionOpen);
    // Closing by key or by OK leaves the stored position as it was.
    EXPECT_EQ(Stored("MAIN_POS="), "TL");
}

TEST_F(MainOptionTest, RefreshAndCloseRequestsAreServedOnTheTick) {
    Open();
    CurrentSettings.MAIN_POS = "TR";
    // The window lowers this flag itself once it has reread the record, so waiting for false also
    // waits for the buttons to be updated.
    MainOptionRefreshRequest = true;
    ASSERT_TRUE(WaitForFlag(MainOptionRefreshRequest, false));
    EXPECT_TRUE(Checked("radioTopRight"));

    const long long before = AppTick::ServedTicks();
    MainOptionCloseRequest = true;
    ASSERT_TRUE(WaitForDeletion(window_));
    EXPECT_LE(AppTick::ServedTicks() - before, 1);
    EXPECT_FALSE(MainOptionCloseRequest);
    EXPECT_FALSE(MainOptionOpen);
}

TEST_F(MainOptionTest, AFailedWriteIsReportedAndThePositionHolds) {
    Open();
    // The limit lasts to the end of the test. It stops the write but not the reading of the stored
    // value in the last check.
    const FileSizeLimit full(16);
    const SeenModal seen = AnswerWhile([&] { Click(QStringLiteral("radioTopRight")); },
                                       {ModalAction::Button(QStringLiteral("okButton"))});
    EXPECT_TRUE(seen.found);
    EXPECT_EQ(CurrentSettings.MAIN_POS, "TR");
    EXPECT_TRUE(Checked("radioTopRight"));
    // The choice holds in memory and on screen, while the file keeps TL.
    EXPECT_EQ(Stored("MAIN_POS="), "TL");
}

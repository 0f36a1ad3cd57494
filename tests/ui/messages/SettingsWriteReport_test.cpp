/*
 * Checks how the result of a settings write is reported to the user. SetChoice changes the record
 * in memory and tries the file, and ReportSettingWrite turns its result into a message box or
 * silence. A flag shared across calls keeps repeated failures quiet until a write succeeds, so the
 * order of the writes in each test matters.
 */
#include "ui/messages/SettingsWriteReport.h"

#include "FileSizeLimit.h"
#include "TempFolder.h"
#include "UiTestSupport.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsRecord.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

class SettingsWriteReportTest : public ::testing::Test {
protected:
    // The failure flag, the record and the file path are globals that outlive a test, so each test
    // starts by resetting them. The default file must exist first because SetChoice reports
    // KeyMissing when the key has no line to rewrite.
    void SetUp() override {
        ResetSettingsWriteReport();
        CurrentSettings = DefaultSettingsRecord();
        SettingsFilePath = temp.file("Vexal.ini");
        ASSERT_TRUE(WriteDefaultSettingsFile(SettingsFilePath));
    }
    void TearDown() override {
        ResetSettingsWriteReport();
        SettingsFilePath.clear();
    }

    // A choice written while every write fails as on a full disk.
    ChoiceResult ChooseOnFullDisk(std::string_view value) {
        // The limit lasts as long as this object. The return value is computed before it is
        // destroyed, so the limit is lifted again by the time the caller reports the failure.
        const FileSizeLimit full(16);
        return SetChoice(&SettingsRecord::DELIMITER, value);
    }

    TempFolder temp;
};

TEST_F(SettingsWriteReportTest, AFailedWriteIsShownOnceUntilAWriteSucceedsAgain) {
    const ChoiceResult failed = ChooseOnFullDisk("LF");
    ASSERT_EQ(failed.code, ChoiceWrite::WriteFailed);
    EXPECT_EQ(CurrentSettings.DELIMITER, "LF") << "the change holds in memory";

    QString text;
    ModalAnswer answer({ModalAction::Button(QStringLiteral("okButton"))});
    answer.SetOnSeen([&](QWidget* window) {
        SaveShot(window, QStringLiteral("SettingsWriteFailure"));
        // The message may be spread over several lines, so they are joined before searching for
        // the path and the reason.
        for (const SeenLine& line : ReadWindow(window).lines) {
            text += line.text;
        }
    });
    EXPECT_FALSE(ReportSettingWrite(failed));
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Seen().caption, QStringLiteral("Vexal : Error"));
    EXPECT_TRUE(text.contains(QString::fromStdString(SettingsFilePath))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(failed.reason))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("until Vexal ends"))) << text.toStdString();

    // The second failure is silent: no box opens (one would take the armed answer).
    {
        MessageBoxAnswer unexpected;
        EXPECT_FALSE(ReportSettingWrite(ChooseOnFullDisk("CRLF")));
        EXPECT_FALSE(unexpected.Answered());
    }
    EXPECT_TRUE(SettingsWriteFailureShown());

    // A write that succeeds re-arms the box for the next failure.
    EXPECT_TRUE(ReportSettingWrite(SetChoice(&SettingsRecord::DELIMITER, "CR")));
    std::string stored;
    // Reads the file itself, since the record in memory would hold the new value even after a
    // failed write.
    ASSERT_TRUE(ReadSettingValue(SettingsFilePath, "DELIMITER=", stored));
    EXPECT_EQ(stored, "CR");
    EXPECT_FALSE(SettingsWriteFailureShown());
    MessageBoxAnswer again;
    ReportSettingWrite(ChooseOnFullDisk("LF"));
    EXPECT_TRUE(again.Answered());
}

TEST_F(SettingsWriteReportTest, AMissingKeyLineStaysSilent) {
    // Without its line the key cannot be rewritten. The report still returns false, but it neither
    // opens a box nor raises the failure flag.
    ASSERT_TRUE(RemoveSettingLine(SettingsFilePath, "DELIMITER="));
    const ChoiceResult missing = SetChoice(&SettingsRecord::DELIMITER, "LF");
    EXPECT_EQ(missing.code, ChoiceWrite::KeyMissing);
    EXPECT_FALSE(ReportSettingWrite(missing));
    EXPECT_FALSE(SettingsWriteFailureShown());
}

} // namespace

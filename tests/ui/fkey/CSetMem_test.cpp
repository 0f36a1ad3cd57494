// The function key table on the offscreen platform: real widgets driven with clicks and keys,
// a real settings file in a temporary folder, and devsim as the port for the terminal screen.
#include "ui/fkey/CSetMem.h"

#include "FileSizeLimit.h"
#include "ScreenTestDevice.h"
#include "TempFolder.h"
#include "UiTestSupport.h"
#include "serial/SerialGlobals.h"
#include "settings/SettingsGlobals.h"
#include "settings/SettingsStore.h"
#include "state/NoticeFlags.h"
#include "terminal/TerminalGlobals.h"
#include "ui/messages/SettingsWriteReport.h"
#include "ui/terminal/CTerminalScreen.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>

namespace {

// Indexes count from 0 and control names from 1: FieldName(0) gives "editF1" and FieldName(9)
// gives "editF10".
QString FieldName(int k) {
    return QStringLiteral("editF%1").arg(k + 1);
}

// How many pixels of the field's picture have exactly that colour.
int PixelsOf(QWidget* field, const QColor& colour) {
    // Counts what is really painted, not what the palette says. The match is exact, so the blended
    // pixels at smoothed letter edges do not count.
    const QImage image = field->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).rgb() == colour.rgb()) {
                ++count;
            }
        }
    }
    return count;
}

const QColor kBlue = QColor::fromRgb(0, 0, 255);
const QColor kBlack = QColor::fromRgb(0, 0, 0);

} // namespace

// Holds one table and, where a test needs it, one terminal screen. The inherited driver works on
// the table; a test that types into the terminal screen makes a second WindowDriver for it.
class SetMemTest : public UiTest, protected WindowDriver {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ResetScreenTestState();
        ResetSettingsWriteReport();
        // The table's place is kept in this global between openings, so a null rectangle stops one
        // test's position from reaching the next.
        FunctionKeyTableRect = QRect();
        SettingsFilePath = temp_.file("Vexal.ini");
        // The default file holds "function-1" to "function-10" under MEM0 to MEM9, the values the
        // tests compare with. If writing it fails, GoogleTest skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(WriteDefaultSettingsFile(SettingsFilePath));
    }

    void TearDown() override {
        // Gone without the questions of the close box.
        delete table_.data();
        // The pointer is null when no screen was opened or the screen has already been deleted.
        // The screen is closed before the device it may be talking to is stopped.
        if (!screen_.isNull()) {
            screen_->close();
        }
        device_.Stop();
        SettingsFilePath.clear();
        ResetSettingsWriteReport();
        // Comes last because it fails the test for windows that are still open, so both windows
        // have to be dealt with first.
        UiTest::TearDown();
    }

    CSetMem* Open() {
        // No owner is kept: a closed table deletes itself, and the QPointer turns null then, which
        // is what WaitForDeletion watches and what makes the delete in TearDown harmless.
        table_ = new CSetMem;
        // The window keeps this flag in step with its life: it is true while the table is open and
        // false once it has gone.
        table_->ShowModeless(&FunctionKeyTableOpen);
        Drive(table_);
        table_->activateWindow();
        // Focus checks and key presses need an active window. EXPECT is used because an ASSERT
        // cannot stand in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(table_));
        return table_;
    }

    CTerminalScreen* OpenScreen() {
        screen_ = new CTerminalScreen(CurrentSettings, Session);
        screen_->ShowModeless(&TerminalScreenOpen);
        return screen_;
    }

    QLineEdit* Field(int k) const { return Find<QLineEdit>(FieldName(k)); }
    // Reads the file afresh, so it shows what was really saved, whatever the table or
    // CurrentSettings hold. The index is the field's own: FileValue(2) reads "MEM2=", the text of
    // field editF3.
    std::string FileValue(int k) const {
        std::string value;
        ReadSettingValue(SettingsFilePath, "MEM" + std::to_string(k) + "=", value);
        return value;
    }
    // EDIT, the new text in field k, ENTER.
    void EditKey(int k, const QString& text) {
        // The same button enters and leaves edit mode, so the table must be in view mode when this
        // is called. Started in edit mode, the first click would leave it and the field would be
        // disabled when the text is typed.
        Click(QStringLiteral("editButton"));
        Enter(FieldName(k), text);
        Click(QStringLiteral("editButton"));
    }

    TempFolder temp_;
    QPointer<CSetMem> table_;
    QPointer<CTerminalScreen> screen_;
    ScreenTestDevice device_;
};

// ---------------------------------------------------------------------------------------------
// Edit mode

TEST_F(SetMemTest, EditModeSwitchesFieldsButtonsCaptionAndColours) {
    Open();
    EXPECT_EQ(table_->windowTitle(), QStringLiteral("Vexal - Function Key Table"));
    EXPECT_EQ(QApplication::focusWidget(), Button("okButton"));
    for (int k = 0; k < CSetMem::kKeys; ++k) {
        EXPECT_EQ(Field(k)->text(), QStringLiteral("function-%1").arg(k + 1));
        EXPECT_EQ(Field(k)->maxLength(), 48);
        EXPECT_EQ(Button(("buttonF" + std::to_string(k + 1)).c_str())->text(),
                  QStringLiteral("F%1").arg(k + 1));
    }
    SaveShot(table_, QStringLiteral("CSetMem-view"));

    // The rows are successive steps on one window, not independent cases: each row after the first
    // is reached from the one before by a single click on editButton, so their order matters.
    struct Mode {
        const char* name;
        bool editMode;
        const char* editCaption;
        bool fields, keyButtons, save, undo, ok, send;
        QColor text;
    };
    // Opening, EDIT, ENTER (nothing changed: SAVE and UNDO stay greyed).
    const Mode modes[] = {
        {"view", false, "EDIT", false, true, false, false, true, true, kBlack},
        {"edit", true, "ENTER", true, false, false, true, false, false, kBlue},
        {"view-again", false, "EDIT", false, true, false, false, true, true, kBlack},
    };
    bool first = true;
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        if (!first) {
            Click(QStringLiteral("editButton"));
        }
        first = false;
        EXPECT_EQ(table_->EditMode(), mode.editMode);
        EXPECT_EQ(Button("editButton")->text(), QString::fromLatin1(mode.editCaption));
        for (int k = 0; k < CSetMem::kKeys; ++k) {
            EXPECT_EQ(Field(k)->isEnabled(), mode.fields) << k;
            EXPECT_EQ(Button(("buttonF" + std::to_string(k + 1)).c_str())->isEnabled(),
                      mode.keyButtons);
        }
        EXPECT_EQ(Button("saveButton")->isEnabled(), mode.save);
        EXPECT_EQ(Button("undoButton")->isEnabled(), mode.undo);
        EXPECT_EQ(Button("okButton")->isEnabled(), mode.ok);
        EXPECT_EQ(Button("sendButton")->isEnabled(), mode.send);
        EXPECT_TRUE(Button("editButton")->isEnabled());
        // Checking both colours proves the switch: the expected one must appear and the other must
        // be absent. In view mode the fields are disabled, which Qt would normally paint in grey,
        // so black has to be kept on purpose.
        const QColor other = mode.text == kBlue ? kBlack : kBlue;
        EXPECT_GT(PixelsOf(Field(0), mode.text), 0);
        EXPECT_EQ(PixelsOf(Field(0), other), 0);
        if (mode.editMode) {
            SaveShot(table_, QStringLiteral("CSetMem-edit"));
        }
    }
}

TEST_F(SetMemTest, LeavingEditModeTakesTheTextsIntoTheSettingsAndOffersSaveAndUndo) {
    Open();
    // Cleared first, so that finding it true below can only come from leaving edit mode.
    TerminalRefreshRequest = false;
    EditKey(2, QStringLiteral("ECHO three"));
    EXPECT_EQ(CurrentSettings.MEM[2], "ECHO three");
    EXPECT_TRUE(TerminalRefreshRequest);
    EXPECT_TRUE(Button("saveButton")->isEnabled());
    EXPECT_TRUE(Button("undoButton")->isEnabled());
    EXPECT_EQ(FileValue(2), "function-3"); // not saved yet

    // Typing is limited to 48 characters.
    Click(QStringLiteral("editButton"));
    // The 60 typed characters are cut to 48 by the field itself. The test ends in edit mode, which
    // is fine because TearDown deletes the table without closing it.
    Enter(FieldName(0), QString(60, QLatin1Char('x')));
    EXPECT_EQ(Field(0)->text().size(), 48);
}

// ---------------------------------------------------------------------------------------------
// SAVE, UNDO, closing

TEST_F(SetMemTest, SaveWritesTheTextsAndUndoAfterwardsFindsNothing) {
    Open();
    EditKey(4, QStringLiteral("BYTES 8"));
    // The click opens a modal question and returns only after it is answered, so the answer has to
    // be armed around the click.
    const SeenModal asked = AnswerWhile([this] { Click(QStringLiteral("saveButton")); },
                                        {ModalAction::Button(QStringLiteral("yesButton"))});
    // The text is compared exactly: this caption has two spaces after the dash, the one of the
    // UNDO question has one.
    EXPECT_EQ(asked.caption, QStringLiteral("Vexal -  Confirmation"));
    EXPECT_EQ(asked.Line(QStringLiteral("messageLine")).text,
              QStringLiteral("Is it OK to save the updated data ?"));
    EXPECT_EQ(FileValue(4), "BYTES 8");
    EXPECT_EQ(table_->SavedTexts()[4], QStringLiteral("BYTES 8"));

    // Nothing differs any more: neither UNDO nor SAVE asks.
    ModalAnswer unexpected({ModalAction::Button(QStringLiteral("okButton"))}, 2000);
    // If a question did open, the armed answer would press its button, so the click would return
    // and Answered() would tell, where an unanswered question would block the test.
    Click(QStringLiteral("undoButton"));
    Click(QStringLiteral("saveButton"));
    NextTick();
    EXPECT_FALSE(unexpected.Answered());
    EXPECT_EQ(CurrentSettings.MEM[4], "BYTES 8");
}

TEST_F(SetMemTest, UndoAskedAndConfirmedPutsTheSavedTextsBack) {
    Open();
    EditKey(1, QStringLiteral("changed"));
    const SeenModal asked = AnswerWhile([this] { Click(QStringLiteral("undoButton")); },
                                        {ModalAction::Button(QStringLiteral("okButton"))});
    EXPECT_EQ(asked.caption, QStringLiteral("Vexal - Confirmation"));
    EXPECT_EQ(asked.Line(QStringLiteral("messageLine")).text,
              QStringLiteral("OK to discard the updated data ?"));
    // A confirmed UNDO has to restore both copies, the field and CurrentSettings, because the
    // terminal works from the latter.
    EXPECT_EQ(Field(1)->text(), QStringLiteral("function-2"));
    EXPECT_EQ(CurrentSettings.MEM[1], "function-2");
    EXPECT_FALSE(Button("undoButton")->isEnabled());
    EXPECT_FALSE(table_->EditMode());

    // In edit mode a field typed into counts as well; CANCEL keeps the typing.
    Click(QStringLiteral("editButton"));
    // This text has not reached CurrentSettings yet, so UNDO can only notice it by comparing the
    // field with the saved text.
    Enter(FieldName(3), QStringLiteral("typed"));
    AnswerWhile([this] { Click(QStringLiteral("undoButton")); },
                {ModalAction::Button(QStringLiteral("cancelButton"))});
    EXPECT_EQ(Field(3)->text(), QStringLiteral("typed"));
    EXPECT_TRUE(table_->EditMode());
}

TEST_F(SetMemTest, ClosingWithUnsavedChangesAsksAndWritesOnlyOnYes) {
    struct Case {
        const char* answer;
        const char* fileAfter;
    };
    const Case cases[] = {{"yesButton", "ID?"}, {"noButton", "function-1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Both the file and the setting outlive a round. After the "yes" round they hold "ID?", so
        // without this reset the edit of the second round would change nothing and no question
        // would come.
        ASSERT_TRUE(WriteDefaultSettingsFile(SettingsFilePath));
        CurrentSettings.MEM[0] = "function-1";
        Open();
        EditKey(0, QStringLiteral("ID?"));
        MainRefreshRequest = false;
        AnswerWhile([this] { Click(QStringLiteral("okButton")); },
                    {ModalAction::Button(QString::fromLatin1(c.answer))});
        // The deletion is deferred, so the event loop must run for it. The next round opens a new
        // table only after the old one has gone.
        EXPECT_TRUE(WaitForDeletion(table_));
        EXPECT_FALSE(FunctionKeyTableOpen);
        EXPECT_TRUE(MainRefreshRequest);
        EXPECT_EQ(FileValue(0), c.fileAfter);
        // The terminal keeps using the new text either way, until the settings load again.
        EXPECT_EQ(CurrentSettings.MEM[0], "ID?");
    }
}

TEST_F(SetMemTest, SaveThatCannotWriteReportsOnceAndKeepsTheChangeUnsaved) {
    Open();
    EditKey(6, QString(40, QLatin1Char('y')));
    {
        // A full disk: the rewrite of the settings file fails.
        const FileSizeLimit full(100);
        // Message box answers are used in the order they were armed: the first takes the save
        // question, the second the error report.
        MessageBoxAnswer ask(QStringLiteral("yesButton"));
        MessageBoxAnswer report;
        Click(QStringLiteral("saveButton"));
        EXPECT_TRUE(ask.Answered());
        // The report need not appear during the click, so the event loop runs until it has been
        // taken. The size limit must still be in force meanwhile.
        EXPECT_TRUE(WaitUntil([&] { return report.Answered(); }, 5000));
        EXPECT_EQ(report.Seen().caption, QStringLiteral("Vexal : Error"));
    }
    EXPECT_TRUE(SettingsWriteFailureShown());
    EXPECT_EQ(FileValue(6), "function-7");
    // The saved texts must follow the file, not the attempt. Had they taken the new text, nothing
    // would differ any more and the next SAVE would not ask.
    EXPECT_EQ(table_->SavedTexts()[6], QStringLiteral("function-7"));
    // Still unsaved: SAVE asks again, and now the file takes it.
    AnswerWhile([this] { Click(QStringLiteral("saveButton")); },
                {ModalAction::Button(QStringLiteral("yesButton"))});
    EXPECT_EQ(FileValue(6), std::string(40, 'y'));
    // The flag stays set after the failure was reported and is cleared by the write that succeeds.
    EXPECT_FALSE(SettingsWriteFailureShown());
}

TEST_F(SetMemTest, SaveWritesTheTenKeysInOneRewriteThatNeverLeavesAMixedTable) {
    Open();
    const std::string before = ReadBytes(SettingsFilePath);
    // The first key makes the file shorter, the second longer than the disk allows: written key
    // by key, the first would be in the file and the second not.
    EditKey(0, QStringLiteral("ID?"));
    // MEM0 shrinks from 10 characters to 3 and MEM8 grows from 10 to 40, so the new file is 23
    // bytes longer than the old one. With the limit at the old size, the first change alone would
    // fit and both together do not.
    EditKey(8, QString(40, QLatin1Char('y')));
    {
        const FileSizeLimit full(before.size());
        MessageBoxAnswer ask(QStringLiteral("yesButton"));
        MessageBoxAnswer report;
        Click(QStringLiteral("saveButton"));
        EXPECT_TRUE(ask.Answered());
        EXPECT_TRUE(WaitUntil([&] { return report.Answered(); }, 5000));
    }
    // Comparing the raw bytes also covers the lines that do not belong to the table.
    EXPECT_EQ(ReadBytes(SettingsFilePath), before) << "the old table stays whole";
    EXPECT_EQ(table_->SavedTexts()[0], QStringLiteral("function-1"));
    EXPECT_EQ(table_->SavedTexts()[8], QStringLiteral("function-9"));

    // The save that succeeds writes the bytes the two key updates would have written.
    AnswerWhile([this] { Click(QStringLiteral("saveButton")); },
                {ModalAction::Button(QStringLiteral("yesButton"))});
    const std::string oneByOne = temp_.file("one-by-one.ini");
    // The reference file starts from the same bytes and takes the ten keys one at a time, so the
    // single rewrite must agree with it in line order and line ends too.
    WriteBytes(oneByOne, before);
    for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(UpdateSettingKey(oneByOne, "MEM" + std::to_string(k) + "=",
                                     table_->SavedTexts()[k].toStdString()));
    }
    EXPECT_EQ(ReadBytes(SettingsFilePath), ReadBytes(oneByOne));
    EXPECT_EQ(FileValue(0), "ID?");
    EXPECT_EQ(FileValue(8), std::string(40, 'y'));
}

TEST_F(SetMemTest, CloseBoxInEditModeWarnsAndKeysNeverCloseTheWindow) {
    Open();
    Click(QStringLiteral("editButton"));
    const SeenModal warned =
        AnswerWhile([this] { table_->close(); }, {ModalAction::Button(QStringLiteral("okButton"))});
    EXPECT_EQ(warned.caption, QStringLiteral("Vexal : Warning"));
    EXPECT_EQ(warned.Line(QStringLiteral("middleLine")).text,
              QStringLiteral("Quit \"EDIT\" mode to close this dialog."));
    EXPECT_TRUE(table_->isVisible());

    // Enter in edit mode is only consumed; Esc never closes.
    Press(Qt::Key_Return);
    Press(Qt::Key_Escape);
    // Read straight after the key presses, before a tick could serve and clear a request.
    EXPECT_FALSE(TerminalEnterRequest);
    Click(QStringLiteral("editButton"));
    Press(Qt::Key_Return);
    // Outside edit mode the same key does raise the request, which shows that edit mode was what
    // held it back above.
    EXPECT_TRUE(TerminalEnterRequest);
    NextTick();
    EXPECT_TRUE(table_->isVisible());
    EXPECT_TRUE(FunctionKeyTableOpen);

    // Outside edit mode the close box closes (nothing to save: no question).
    table_->close();
    EXPECT_TRUE(WaitForDeletion(table_));
    EXPECT_FALSE(FunctionKeyTableOpen);
}

// Enter in the table while no terminal screen is open asks nothing of a screen opened later: it
// shows the command line and sends only when the user says so.
TEST_F(SetMemTest, EnterWithoutATerminalScreenSendsNothingWhenOneOpensLater) {
    if (!device_.Start() || !device_.Connect()) {
        FAIL() << device_.Error().toStdString();
    }
    Open();
    Press(Qt::Key_Return);
    Click(QStringLiteral("sendButton"));
    // Set after Enter and SEND but before the screen opens, so a request left over from them would
    // have a real command to send and would show in the log.
    CommandLine = "ID?";
    OpenScreen();
    ASSERT_TRUE(NextTick());
    ASSERT_TRUE(NextTick());
    EXPECT_EQ(OperationLog.LogLineCount, 0);
    EXPECT_EQ(CommandLine, "ID?");
    EXPECT_FALSE(TerminalEnterRequest);
    EXPECT_FALSE(TerminalSendRequest);

    // With the screen open, Enter in the table sends.
    table_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(table_));
    Press(Qt::Key_Return);
    EXPECT_TRUE(WaitUntil([] { return OperationLog.LogLineCount >= 2; }, 5000));
}

TEST_F(SetMemTest, CloseRequestClosesWithoutAQuestionAndThePlaceIsKept) {
    Open();
    EditKey(0, QStringLiteral("unsaved"));
    // Moved away from its opening place, so that a table reopened at the default position cannot
    // pass for one that kept its place.
    table_->move(table_->pos() + QPoint(37, 21));
    // Lets pending window events run before the frame position is read.
    QTest::qWait(0);
    const QPoint place = table_->frameGeometry().topLeft();
    FunctionKeyTableCloseRequest = true;
    EXPECT_TRUE(WaitForDeletion(table_));
    EXPECT_FALSE(FunctionKeyTableOpen);
    // The table clears the request itself; left set, it would close the table opened below as
    // well.
    EXPECT_FALSE(FunctionKeyTableCloseRequest);
    EXPECT_EQ(FunctionKeyTableRect.topLeft(), place);
    EXPECT_EQ(FileValue(0), "function-1");

    Open();
    EXPECT_EQ(table_->frameGeometry().topLeft(), place);
}

TEST_F(SetMemTest, RefreshInEditModeReplacesTheTextsWithTheFilesValues) {
    Open();
    Click(QStringLiteral("editButton"));
    Enter(FieldName(8), QStringLiteral("typed, not taken"));
    // Changes the file behind the open table, so field, saved text and file hold three different
    // values until the refresh.
    ASSERT_TRUE(UpdateSettingKey(SettingsFilePath, "MEM8=", "from the file"));
    FunctionKeyTableRefreshRequest = true;
    // The table serves the request on its tick and resets the flag, so the flag turning false
    // means the new texts are in.
    EXPECT_TRUE(WaitForFlag(FunctionKeyTableRefreshRequest, false));
    EXPECT_EQ(Field(8)->text(), QStringLiteral("from the file"));
    EXPECT_EQ(table_->SavedTexts()[8], QStringLiteral("from the file"));
    EXPECT_TRUE(table_->EditMode());
}

TEST_F(SetMemTest, MissingKeysShowTheFileErrorOnceAndReadAsEmpty) {
    ASSERT_TRUE(RemoveSettingLine(SettingsFilePath, "MEM3="));
    ASSERT_TRUE(RemoveSettingLine(SettingsFilePath, "MEM5="));
    // Armed before the answer inside AnswerWhile, and the answer armed last takes the first
    // window. This one would therefore catch only a second error box, one for the second missing
    // key.
    ModalAnswer second({ModalAction::Button(QStringLiteral("okButton"))}, 3000);
    const SeenModal box =
        AnswerWhile([this] { Open(); }, {ModalAction::Button(QStringLiteral("okButton"))});
    EXPECT_EQ(box.caption, QStringLiteral("Vexal Error"));
    EXPECT_EQ(box.className, QStringLiteral("QMessageBox"));
    bool textShown = false;
    // The stock box names its own labels, so the message is searched for by text among the
    // recorded lines.
    for (const SeenLine& line : box.lines) {
        textShown = textShown || line.text == QStringLiteral("ini file error !");
    }
    EXPECT_TRUE(textShown);
    NextTick();
    EXPECT_FALSE(second.Answered());
    EXPECT_EQ(Field(3)->text(), QString());
    EXPECT_EQ(Field(5)->text(), QString());
    // The key between the two missing ones must still load, so a gap does not end the reading.
    EXPECT_EQ(Field(4)->text(), QStringLiteral("function-5"));
}

// ---------------------------------------------------------------------------------------------
// Handing commands to the terminal screen

TEST_F(SetMemTest, FunctionKeyButtonsAndKeysRaiseTheRequest) {
    Open();
    struct Case {
        const char* name;
        bool key; // a key press rather than a button click
        int k;    // 0 to 9
        bool ctrl;
    };
    const Case cases[] = {
        {"button F2", false, 1, false}, {"button F7 with Ctrl", false, 6, true},
        {"key F10", true, 9, false},    {"key F5 with Ctrl", true, 4, true},
        {"key F1", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The three globals start from values the press must overwrite: no request, an index
        // outside 0 to 9, and the opposite of the expected append flag.
        FunctionKeyRequest = false;
        FunctionKeyIndex = -1;
        FunctionKeyAppend = !c.ctrl;
        const Qt::KeyboardModifiers mods = c.ctrl ? Qt::ControlModifier : Qt::NoModifier;
        if (c.key) {
            // Qt numbers the function keys in sequence, so k = 9 gives Qt::Key_F10.
            Press(static_cast<Qt::Key>(Qt::Key_F1 + c.k), mods);
        } else {
            // The driver's Click takes no modifiers, so the mouse event is sent directly to pass
            // Ctrl along.
            QTest::mouseClick(Button(("buttonF" + std::to_string(c.k + 1)).c_str()), Qt::LeftButton,
                              mods);
        }
        EXPECT_TRUE(FunctionKeyRequest);
        EXPECT_EQ(FunctionKeyIndex, c.k);
        EXPECT_EQ(FunctionKeyAppend, c.ctrl);
    }
    // SEND asks the terminal screen only while it is open.
    Click(QStringLiteral("sendButton"));
    EXPECT_FALSE(TerminalSendRequest);
    EXPECT_FALSE(TerminalFocusRequest);
}

TEST_F(SetMemTest, CtrlF5InTheTableAppendsMem4ToTheTerminalsCommandLine) {
    OpenScreen();
    CommandLine = "AB";
    CommandCursor = 2;
    Open();
    Press(Qt::Key_F5, Qt::ControlModifier);
    EXPECT_TRUE(WaitForFlag(FunctionKeyRequest, false));
    // With the cursor at 2, the end of "AB", Ctrl keeps the existing text and adds MEM[4],
    // "function-5", behind it.
    EXPECT_EQ(CommandLine, "ABfunction-5");
}

// At real speed: edit F3, leave edit mode, press F3 in the terminal screen and send. The new text
// goes out before anything was saved.
TEST_F(SetMemTest, AnEditedKeyIsSentFromTheTerminalBeforeSave) {
    if (!device_.Start() || !device_.Connect()) {
        FAIL() << device_.Error().toStdString();
    }
    OpenScreen();
    Open();
    EditKey(2, QStringLiteral("ECHO edited"));
    // The screen picks up edited texts only when it serves this request, so F3 must not be pressed
    // before the flag has dropped.
    EXPECT_TRUE(WaitForFlag(TerminalRefreshRequest, false));

    WindowDriver screen(screen_);
    screen_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen_));
    screen.Press(Qt::Key_F3);
    EXPECT_EQ(CommandLine, "ECHO edited");
    screen.Press(Qt::Key_Return);
    // The log shows the sent command in brackets, followed by the device's reply.
    EXPECT_EQ(screen.Label(QStringLiteral("logLine0"))->text(), QStringLiteral("[ECHO edited]"));
    EXPECT_EQ(screen.Label(QStringLiteral("logLine1"))->text(), QStringLiteral("edited"));
    EXPECT_EQ(FileValue(2), "function-3");

    // SEND and Enter of the table ask the open terminal screen to send.
    table_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(table_));
    Click(QStringLiteral("sendButton"));
    // Checked right after the click, before the event loop runs and the screen can serve the
    // request.
    EXPECT_TRUE(TerminalFocusRequest);
    EXPECT_TRUE(WaitForFlag(TerminalSendRequest, false));
    EXPECT_TRUE(WaitUntil([] { return OperationLog.LogLineCount >= 6; }, 5000));
}

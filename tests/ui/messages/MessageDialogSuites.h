// The test suites shared by the message windows. Each window's test file gives its rows (the
// RowOf functions below, written out for its class) and instantiates the suites that fit it:
//   ThreeLineMessageTest  CConfirmErr, CConfirmOK, CConfirmYesCancel, CConfirmYesNo
//   OneLineQuestionTest   CConfirmSimple, CYesNo
//   MessageWaysOutTest    all six windows with buttons
#pragma once

#include "MessageLineChecks.h"
#include "UiTestSupport.h"

#include "ui/framework/CDialogBase.h"

#include <QPushButton>
#include <QSize>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// What a window's template shows apart from its texts.
struct MessageTemplateRow {
    QSize sizeDlu;           // client size in dialog units
    QStringList buttons;     // object names, left to right
    QStringList buttonTexts; // their texts, left to right
    QString defaultButton;   // object name
    QSize pictureSize{0, 0}; // the warning picture; 0 x 0 when there is none
};

// The buttons of a window as they stood when it appeared, in the order of a template row.
struct SeenButtons {
    bool allFound = true;
    QStringList texts;
    std::vector<int> xs;
};

inline SeenButtons ReadButtons(QWidget* window, const QStringList& names) {
    SeenButtons seen;
    for (const QString& name : names) {
        auto* button = window->findChild<QPushButton*>(name);
        if (button == nullptr) {
            seen.allFound = false;
            continue;
        }
        seen.texts << button->text();
        seen.xs.push_back(button->x());
    }
    return seen;
}

// What a window showed when it appeared, and whether it was answered.
struct SeenMessage {
    SeenModal seen;
    SeenButtons buttons;
    bool answered = false;
};

// Runs dialog modally, answering it with action; saves its picture as shotName and reads the
// buttons named in the template row.
inline SeenMessage ShowAndRead(CDialogBase& dialog, const ModalAction& action,
                               const QString& shotName, const QStringList& buttonNames) {
    SeenMessage shown;
    ModalAnswer answer({action});
    answer.SetOnSeen([&](QWidget* window) {
        SaveShot(window, shotName);
        shown.buttons = ReadButtons(window, buttonNames);
    });
    dialog.DoModal();
    shown.seen = answer.Seen();
    shown.answered = answer.Answered();
    return shown;
}

// The client size, the buttons (their names, texts and left-to-right order), the default button
// and the picture are those of the template.
inline void ExpectTemplate(const SeenModal& seen, const SeenButtons& buttons, const CDialogBase& d,
                           const MessageTemplateRow& row) {
    EXPECT_EQ(seen.client, d.DluRect(0, 0, row.sizeDlu.width(), row.sizeDlu.height()).size());
    EXPECT_EQ(seen.buttons, row.buttons);
    EXPECT_TRUE(buttons.allFound);
    EXPECT_EQ(buttons.texts, row.buttonTexts);
    for (std::size_t i = 1; i < buttons.xs.size(); ++i) {
        EXPECT_LT(buttons.xs[i - 1], buttons.xs[i])
            << "button " << i << " is not right of " << i - 1;
    }
    EXPECT_EQ(seen.defaultButton, row.defaultButton);
    EXPECT_EQ(seen.Line(QStringLiteral("warningPicture")).geometry.size(), row.pictureSize);
}

// The picture file names start with the class name.
template <class Dialog> QString ShotName(const char* suffix) {
    return QString::fromLatin1(Dialog::staticMetaObject.className()) + QString::fromLatin1(suffix);
}

// ---- Three-line windows: caption "Vexal " + title, the one-line and the two-line form.

struct ThreeLineRow {
    MessageTemplateRow form;
    QRect middleLineDlu; // the middle line's template place
    int upperY = 0;      // two-line form, pixels
    int lowerY = 0;
    // The one-line case: title, first text and how the window is answered.
    QString oneLineTitle;
    QString first;
    ModalAction oneLineAnswer;
    // The two-line case: title, second and third text and how the window is answered.
    QString twoLineTitle;
    QString second;
    QString third;
    ModalAction twoLineAnswer;
};

template <class Dialog> ThreeLineRow ThreeLineRowOf();

template <class Dialog> class ThreeLineMessageTest : public UiTest {};
TYPED_TEST_SUITE_P(ThreeLineMessageTest);

TYPED_TEST_P(ThreeLineMessageTest, OneLineFormWithCaptionTemplateAndPlace) {
    const ThreeLineRow row = ThreeLineRowOf<TypeParam>();
    TypeParam dialog;
    dialog.title = row.oneLineTitle;
    dialog.first = row.first;
    dialog.place = true;
    const auto [seen, buttons, answered] =
        ShowAndRead(dialog, row.oneLineAnswer, ShotName<TypeParam>("_one_line"), row.form.buttons);
    ASSERT_TRUE(answered);
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal ") + row.oneLineTitle);
    const QRect& m = row.middleLineDlu;
    ExpectOneLineForm(seen, dialog.DluRect(m.x(), m.y(), m.width(), m.height()), row.first);
    ExpectTemplate(seen, buttons, dialog, row.form);
    EXPECT_EQ(seen.frame.topLeft(), CentredBeforeShown(seen));
}

TYPED_TEST_P(ThreeLineMessageTest, TwoLineFormPutsTheLinesAtTheTwoLineRows) {
    const ThreeLineRow row = ThreeLineRowOf<TypeParam>();
    TypeParam dialog;
    dialog.title = row.twoLineTitle;
    dialog.second = row.second;
    dialog.third = row.third;
    const SeenModal seen = AnswerWhile([&] { dialog.DoModal(); }, {row.twoLineAnswer},
                                       ShotName<TypeParam>("_two_lines"));
    EXPECT_EQ(seen.caption, QStringLiteral("Vexal ") + row.twoLineTitle);
    ExpectTwoLineForm(seen, row.upperY, row.lowerY, row.second, row.third);
}

REGISTER_TYPED_TEST_SUITE_P(ThreeLineMessageTest, OneLineFormWithCaptionTemplateAndPlace,
                            TwoLineFormPutsTheLinesAtTheTwoLineRows);

// ---- One-line questions: their own caption, one line, opened above the owner.

struct OneLineQuestionRow {
    MessageTemplateRow form;
    QString caption;
    QString message;
    ModalAction answer; // how the template case is answered
};

template <class Dialog> OneLineQuestionRow OneLineQuestionRowOf();

template <class Dialog> class OneLineQuestionTest : public UiTest {};
TYPED_TEST_SUITE_P(OneLineQuestionTest);

TYPED_TEST_P(OneLineQuestionTest, ShowsItsTemplateCaptionTheLineAndTheButtons) {
    const OneLineQuestionRow row = OneLineQuestionRowOf<TypeParam>();
    TypeParam dialog;
    dialog.message = row.message;
    const auto [seen, buttons, answered] =
        ShowAndRead(dialog, row.answer, ShotName<TypeParam>(""), row.form.buttons);
    ASSERT_TRUE(answered);
    EXPECT_EQ(seen.caption, row.caption);
    EXPECT_EQ(seen.Line(QStringLiteral("messageLine")).text, row.message);
    ExpectTemplate(seen, buttons, dialog, row.form);
}

TYPED_TEST_P(OneLineQuestionTest, OpensAtTheOwnersLeftEdge90UnitsAboveItsClientArea) {
    QWidget owner;
    owner.setObjectName(QStringLiteral("owner"));
    owner.setGeometry(200, 300, 400, 200);
    owner.show();
    TypeParam dialog(&owner);
    const SeenModal seen =
        AnswerWhile([&] { dialog.DoModal(); }, {ModalAction::Key(Qt::Key_Escape)});
    const QPoint client = owner.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(seen.frame.topLeft(), QPoint(client.x(), client.y() - dialog.DluY(90)));
}

REGISTER_TYPED_TEST_SUITE_P(OneLineQuestionTest, ShowsItsTemplateCaptionTheLineAndTheButtons,
                            OpensAtTheOwnersLeftEdge90UnitsAboveItsClientArea);

// ---- Every way out of a window with buttons closes it; a question leaves the answer of its table.

struct WayOut {
    const char* name;
    ModalAction action;
    std::optional<bool> confirmed; // the answer afterwards; none for a window without one
};

// OK windows: Enter, Esc, OK and the close box each close it.
inline std::vector<WayOut> OkWindowWaysOut() {
    return {
        {"Enter", ModalAction::Key(Qt::Key_Return), std::nullopt},
        {"Esc", ModalAction::Key(Qt::Key_Escape), std::nullopt},
        {"OK button", ModalAction::Button(QStringLiteral("okButton")), std::nullopt},
        {"close box", ModalAction::CloseBox(), std::nullopt},
    };
}

// Questions: the true button and Enter on it (the default) answer true; the false button, Esc and
// the close box answer false.
inline std::vector<WayOut> QuestionWaysOut(const char* yesName, const QString& yesButton,
                                           const char* noName, const QString& noButton) {
    return {
        {yesName, ModalAction::Button(yesButton), true},
        {"Enter on the default button", ModalAction::Key(Qt::Key_Return), true},
        {noName, ModalAction::Button(noButton), false},
        {"Esc", ModalAction::Key(Qt::Key_Escape), false},
        {"close box", ModalAction::CloseBox(), false},
    };
}

template <class Dialog> struct WaysOutRow {
    std::function<void(Dialog&)> fill; // texts (and an answer set before the run)
    std::vector<WayOut> ways;
};

template <class Dialog> WaysOutRow<Dialog> WaysOutRowOf();

template <class Dialog> class MessageWaysOutTest : public UiTest {};
TYPED_TEST_SUITE_P(MessageWaysOutTest);

TYPED_TEST_P(MessageWaysOutTest, EachWayOutClosesItWithTheAnswerOfTheTable) {
    const WaysOutRow<TypeParam> row = WaysOutRowOf<TypeParam>();
    for (const WayOut& way : row.ways) {
        SCOPED_TRACE(way.name);
        TypeParam dialog;
        row.fill(dialog);
        AnswerWhile([&] { dialog.DoModal(); }, {way.action});
        if constexpr (requires { dialog.confirmed; }) {
            ASSERT_TRUE(way.confirmed.has_value());
            EXPECT_EQ(dialog.confirmed, *way.confirmed);
        } else {
            EXPECT_FALSE(way.confirmed.has_value());
        }
        EXPECT_FALSE(dialog.isVisible());
    }
}

REGISTER_TYPED_TEST_SUITE_P(MessageWaysOutTest, EachWayOutClosesItWithTheAnswerOfTheTable);

// The common body of the program's small message windows. Each message class describes its
// template in one MessageForm row (size, caption rule, text lines, buttons, what Esc and the close
// box do, where it opens); this class builds the controls from the row, fills the texts, lays out
// the lines, places the window and answers the buttons.
//
// The fields of CMessageDialog are the union of what the message classes take. They are protected
// there; the field sets below (and COneshotMsgPos itself) make public, with using-declarations,
// exactly the ones a class has.
#pragma once

#include "ui/framework/CDialogBase.h"

#include <QString>

#include <array>
#include <cstdint>

// What pressing a message button does.
enum class MessageAnswer {
    Close, // ends the window as OK, no answer
    Yes,   // answer true, ends as OK
    No,    // answer false, ends as cancel
};

// A push button's object name and text.
struct MessageButtonLabel {
    const char* objectName = nullptr;
    const char* text = nullptr;
};

// A push button of a message template, 50 x 14 dialog units.
struct MessageButtonForm {
    MessageButtonLabel label; // no object name: no button
    int x = 0;                // dialog units
    int y = 0;
    bool isDefault = false;
    MessageAnswer answer = MessageAnswer::Close;
};

// The text lines of a template.
enum class MessageLines {
    // One line, "messageLine", showing the message field.
    One,
    // Three lines one under the other, "upperLine", "middleLine", "lowerLine", showing the second,
    // first and third text. With a first text, that alone shows on the middle line; without it,
    // the second and third texts show at the two-line rows (ApplyMessageLineLayout).
    Three,
};

struct MessageLinesForm {
    MessageLines kind = MessageLines::One;
    // The top line's template place in dialog units; lines are 8 units high, one under the other.
    int x = 0;
    int y = 0;
    int width = 0;
    // Template texts from the top line down (nullptr: empty).
    std::array<const char*, 3> texts{};
    // Three lines, two-line form: pixel rows of the upper and lower line.
    int twoLineUpperY = 0;
    int twoLineLowerY = 0;
};

// What Esc and the close box do.
enum class MessageEscape {
    Close,         // end the window as cancel; the answer stays as it is
    CloseAnswerNo, // end the window as cancel with the answer false
    Ignore,        // nothing; no key reaches the window either (it ends by its timer)
};

// Where the window opens.
enum class MessagePlacement {
    CentreWhenPlace,       // centred on the screen when the place flag is set
    CentreUnlessSkipped,   // centred on the screen unless the skip-placement flag is set
    AboveOwnersClientArea, // at the owner's client area: its left edge, 90 units above its top
};

struct MessageForm {
    int widthDlu = 0;
    int heightDlu = 0;
    // The caption from the template, set on construction (nullptr: none).
    const char* templateCaption = nullptr;
    // On initialisation the caption becomes this text followed by the title field (nullptr: the
    // template caption stays).
    const char* initCaption = nullptr;
    // A caption bar without system menu or close box.
    bool captionOnly = false;
    // The warning picture at the top left.
    bool warningPicture = false;
    MessageLinesForm lines;
    // Left to right.
    std::array<MessageButtonForm, 2> buttons{};
    MessageEscape escape = MessageEscape::Close;
    MessagePlacement placement = MessagePlacement::CentreWhenPlace;
    // Ends by itself with code 1 when intervalMs (through FixedWaitMs) has passed.
    bool timed = false;
};

// The template of the three-line questions: 193 x 63 units, caption "Execute Confirmation" until
// the title replaces it, template texts on the lines, the answer false on the left and true
// (default) on the right; Esc and the close box leave the answer as it is.
constexpr MessageForm ThreeLineQuestionForm(MessageButtonLabel no, MessageButtonLabel yes) {
    return {
        .widthDlu = 193,
        .heightDlu = 63,
        .templateCaption = "Execute Confirmation",
        .initCaption = "Vexal ",
        .lines = {.kind = MessageLines::Three,
                  .x = 7,
                  .y = 6,
                  .width = 179,
                  .texts = {"message line 1", "message line 0", "message line 2"},
                  .twoLineUpperY = 15,
                  .twoLineLowerY = 35},
        .buttons =
            {{{.label = no, .x = 30, .y = 40, .answer = MessageAnswer::No},
              {.label = yes, .x = 113, .y = 40, .isDefault = true, .answer = MessageAnswer::Yes}}},
    };
}

// The template of the one-line questions: 161 x 46 units with its own caption, the answer true
// (default) on the left and false on the right; Esc and the close box answer false. It opens
// above its owner and is never moved from there.
constexpr MessageForm OneLineQuestionForm(const char* caption, const char* lineText,
                                          MessageButtonLabel yes, MessageButtonLabel no) {
    return {
        .widthDlu = 161,
        .heightDlu = 46,
        .templateCaption = caption,
        .lines = {.kind = MessageLines::One, .x = 7, .y = 9, .width = 147, .texts = {lineText}},
        .buttons =
            {{{.label = yes, .x = 22, .y = 25, .isDefault = true, .answer = MessageAnswer::Yes},
              {.label = no, .x = 89, .y = 25, .answer = MessageAnswer::No}}},
        .escape = MessageEscape::CloseAnswerNo,
        .placement = MessagePlacement::AboveOwnersClientArea,
    };
}

class CMessageDialog : public CDialogBase {
    Q_OBJECT

protected:
    CMessageDialog(const MessageForm& form, QWidget* owner);

    // Set before DoModal.
    QString title;   // caption suffix, after initCaption
    QString first;   // middle line (the one-line form)
    QString second;  // upper line (the two-line form)
    QString third;   // lower line (the two-line form)
    QString message; // the one line
    QString auxiliary;
    bool place = false;
    bool skipPlacement = false;
    std::int32_t intervalMs = 0;
    // The answer, read after DoModal.
    bool confirmed = false;

    void OnInitDialog() override;
    bool AnswerWithoutShowing(int& code) override;
    void OnTimer(int id) override;
    bool PreTranslateKey(QKeyEvent* event) override;
    void OnCancel() override;
    void OnCloseBox() override;

private:
    struct LinesRow;
    static const LinesRow& LinesOf(MessageLines lines);
    void Answer(MessageAnswer answer);
    void WidenToLines();
    void Place();

    const MessageForm form_;
    // Top to bottom; One uses only the first.
    std::array<QLabel*, 3> lines_{};
};

// The three-line windows: set before DoModal. The caption becomes "Vexal " + title.
class CThreeLineMessage : public CMessageDialog {
public:
    using CMessageDialog::first;  // middle line (the one-line form)
    using CMessageDialog::place;  // centre on the screen (CenterWindowOnScreen) when shown
    using CMessageDialog::second; // upper line (the two-line form)
    using CMessageDialog::third;  // lower line (the two-line form)
    using CMessageDialog::title;

protected:
    using CMessageDialog::CMessageDialog;
};

// The three-line questions: the answer is read after DoModal.
class CThreeLineQuestion : public CThreeLineMessage {
public:
    using CMessageDialog::confirmed;

protected:
    using CThreeLineMessage::CThreeLineMessage;
};

// The one-line questions: the message is set before DoModal, the answer read after it.
class COneLineQuestion : public CMessageDialog {
public:
    using CMessageDialog::confirmed;
    using CMessageDialog::message;

protected:
    using CMessageDialog::CMessageDialog;
};

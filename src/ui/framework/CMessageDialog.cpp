#include "ui/framework/CMessageDialog.h"

#include "ui/framework/Bitmaps.h"
#include "ui/framework/MessageBoxAnswers.h"
#include "ui/framework/MessageLineLayout.h"
#include "ui/framework/UiClock.h"
#include "ui/framework/WindowPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {
constexpr Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignTop;
// Template sizes and places in dialog units.
constexpr int kLineHeight = 8;
constexpr QSize kButtonSize{50, 14};
constexpr QPoint kPicturePlace{7, 7};
constexpr int kOwnerClearanceDlu = 90;
// Room beside a line's text, so that no pixel of its first or last letter is cut.
constexpr int kTextClearancePx = 4;

constexpr int kCloseTimer = 0;
} // namespace

// The line controls of each line form, top to bottom, and the field each one shows.
struct CMessageDialog::LinesRow {
    int count;
    std::array<const char*, 3> names;
    std::array<QString CMessageDialog::*, 3> texts;
};

const CMessageDialog::LinesRow& CMessageDialog::LinesOf(MessageLines lines) {
    static const LinesRow kOne{1, {"messageLine"}, {&CMessageDialog::message}};
    static const LinesRow kThree{
        3,
        {"upperLine", "middleLine", "lowerLine"},
        {&CMessageDialog::second, &CMessageDialog::first, &CMessageDialog::third}};
    return lines == MessageLines::One ? kOne : kThree;
}

CMessageDialog::CMessageDialog(const MessageForm& form, QWidget* owner)
    : CDialogBase(form.widthDlu, form.heightDlu, owner), form_(form) {
    if (form.captionOnly) {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    }
    if (form.templateCaption != nullptr) {
        setWindowTitle(QString::fromLatin1(form.templateCaption));
    }
    if (form.warningPicture) {
        AddPicture("warningPicture", kPicturePlace.x(), kPicturePlace.y(), WarningBitmap());
    }
    const MessageLinesForm& at = form.lines;
    const LinesRow& lines = LinesOf(at.kind);
    for (int i = 0; i < lines.count; ++i) {
        const char* text = at.texts[i];
        lines_[i] = AddStatic(lines.names[i], at.x, at.y + i * kLineHeight, at.width, kLineHeight,
                              text != nullptr ? QString::fromLatin1(text) : QString(), kCentred);
    }
    for (const MessageButtonForm& b : form.buttons) {
        if (b.label.objectName == nullptr) {
            continue;
        }
        QPushButton* button =
            AddButton(b.label.objectName, QString::fromLatin1(b.label.text), b.x, b.y,
                      kButtonSize.width(), kButtonSize.height(), b.isDefault);
        const MessageAnswer answer = b.answer;
        connect(button, &QPushButton::clicked, this, [this, answer] { Answer(answer); });
    }
}

void CMessageDialog::OnInitDialog() {
    if (form_.initCaption != nullptr) {
        setWindowTitle(QString::fromLatin1(form_.initCaption) + title);
    }
    const LinesRow& lines = LinesOf(form_.lines.kind);
    for (int i = 0; i < lines.count; ++i) {
        lines_[i]->setText(this->*lines.texts[i]);
    }
    WidenToLines();
    if (form_.lines.kind == MessageLines::Three) {
        ApplyMessageLineLayout(lines_[0], lines_[1], lines_[2], form_.lines.twoLineUpperY,
                               form_.lines.twoLineLowerY);
    }
    if (form_.timed) {
        SetTimer(kCloseTimer, FixedWaitMs(intervalMs));
    }
    Place();
}

// The templates' lines were measured for a narrower dialog font than many systems have. A text
// wider than its line would be cut at both ends of the centred line, so the lines widen to the
// widest text, and the window with them where the lines' margins would no longer fit; the lines
// and buttons stay centred in the wider window, the picture stays at the top left, beside them.
void CMessageDialog::WidenToLines() {
    const int lineWidth = lines_[0]->width();
    int needed = lineWidth;
    for (const QLabel* line : lines_) {
        if (line != nullptr) {
            needed = std::max(needed, line->fontMetrics().horizontalAdvance(line->text()) +
                                          kTextClearancePx);
        }
    }
    if (needed == lineWidth) {
        return;
    }
    int margin = lines_[0]->x();
    if (const auto* picture = findChild<QLabel*>(QStringLiteral("warningPicture"))) {
        // A widened line keeps clear of the picture on the left, and as far from the right edge.
        margin += picture->geometry().right() + 1;
    }
    const int windowWidth = std::max(width(), needed + 2 * margin);
    const int shift = (windowWidth - width()) / 2;
    setFixedWidth(windowWidth);
    for (QLabel* line : lines_) {
        if (line != nullptr) {
            line->setGeometry((windowWidth - needed) / 2, line->y(), needed, line->height());
        }
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->move(button->x() + shift, button->y());
    }
}

void CMessageDialog::Place() {
    switch (form_.placement) {
    case MessagePlacement::CentreWhenPlace:
        if (place) {
            CenterWindowOnScreen(this);
        }
        return;
    case MessagePlacement::CentreUnlessSkipped:
        if (!skipPlacement) {
            CenterWindowOnScreen(this);
        }
        return;
    case MessagePlacement::AboveOwnersClientArea: {
        QWidget* owner =
            parentWidget() != nullptr ? parentWidget()->window() : QApplication::activeWindow();
        if (owner != nullptr && owner != this) {
            const QPoint client = owner->mapToGlobal(QPoint(0, 0));
            move(client.x(), client.y() - DluY(kOwnerClearanceDlu));
        }
        return;
    }
    }
}

bool CMessageDialog::AnswerWithoutShowing(int& code) {
    if (!MessageBoxAnswererInstalled()) {
        return false;
    }
    // Filled as it would appear, then ended by the button answered, never shown.
    OnInitDialog();
    KillTimer(kCloseTimer);
    MessageBoxShown shown;
    shown.caption = windowTitle();
    QStringList lines;
    for (const QLabel* line : lines_) {
        if (line != nullptr && !line->text().isEmpty()) {
            lines << line->text();
        }
    }
    shown.text = lines.join(QLatin1Char('\n'));
    for (const MessageButtonForm& b : form_.buttons) {
        if (b.label.objectName != nullptr) {
            shown.buttons << QString::fromLatin1(b.label.objectName);
        }
    }
    const QString pressed = AnswerMessageBox(shown).value_or(QString());
    const auto button =
        std::find_if(form_.buttons.begin(), form_.buttons.end(), [&](const MessageButtonForm& b) {
            return b.label.objectName != nullptr && pressed == QLatin1String(b.label.objectName);
        });
    if (button != form_.buttons.end()) {
        Answer(button->answer);
    } else if (form_.timed) {
        EndDialog(1);
    } else {
        OnCancel();
    }
    code = result();
    return true;
}

void CMessageDialog::Answer(MessageAnswer answer) {
    switch (answer) {
    case MessageAnswer::Close:
        OnOK();
        return;
    case MessageAnswer::Yes:
        confirmed = true;
        OnOK();
        return;
    case MessageAnswer::No:
        confirmed = false;
        OnCancel();
        return;
    }
}

void CMessageDialog::OnTimer(int id) {
    if (!form_.timed || id != kCloseTimer) {
        CDialogBase::OnTimer(id);
        return;
    }
    KillTimer(kCloseTimer);
    hide();
    EndDialog(1);
}

// A window that ends by its timer lets no key through, so nothing the user does ends it early.
bool CMessageDialog::PreTranslateKey(QKeyEvent* event) {
    return form_.escape == MessageEscape::Ignore || CDialogBase::PreTranslateKey(event);
}

void CMessageDialog::OnCancel() {
    switch (form_.escape) {
    case MessageEscape::Close:
        CDialogBase::OnCancel();
        return;
    case MessageEscape::CloseAnswerNo:
        confirmed = false;
        CDialogBase::OnCancel();
        return;
    case MessageEscape::Ignore:
        return;
    }
}

void CMessageDialog::OnCloseBox() {
    if (form_.escape != MessageEscape::Ignore) {
        CDialogBase::OnCloseBox();
    }
}

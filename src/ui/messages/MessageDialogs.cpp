/*
 * Turns each message request into one dialog on the stack: its fields are set, it runs modally,
 * and an answer is read before it goes out of scope. The three-line windows share Fill, while the
 * timed notice sets its own interval and text. ShowStockMessage uses QMessageBox directly, so it
 * deals itself with an installed answerer, the wait cursor and the modeless windows.
 */
#include "ui/messages/MessageDialogs.h"

#include "ui/framework/CModelessWindow.h"
#include "ui/framework/MessageBoxAnswers.h"
#include "ui/framework/WaitCursor.h"
#include "ui/messages/CConfirmErr.h"
#include "ui/messages/CConfirmOK.h"
#include "ui/messages/CConfirmYesCancel.h"
#include "ui/messages/COneshotMsgPos.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace {
// The three-line windows take the title and texts the same way and are always centred.
template <class Dialog>
void Fill(Dialog& dialog, QString title, QString first, QString second, QString third) {
    dialog.title = std::move(title);
    dialog.first = std::move(first);
    dialog.second = std::move(second);
    dialog.third = std::move(third);
    dialog.place = true;
}
} // namespace

void ShowErrorBox(QString titleSuffix, QString first, QString second, QString third) {
    CConfirmErr dialog;
    Fill(dialog, titleSuffix + QStringLiteral("   "), std::move(first), std::move(second),
         std::move(third));
    dialog.DoModal();
}

void ShowInfoBox(QString titleSuffix, QString first, QString second, QString third) {
    CConfirmOK dialog;
    Fill(dialog, std::move(titleSuffix), std::move(first), std::move(second), std::move(third));
    dialog.DoModal();
}

bool AskOkCancel(QString titleSuffix, QString first, QString second, QString third) {
    CConfirmYesCancel dialog;
    Fill(dialog, std::move(titleSuffix), std::move(first), std::move(second), std::move(third));
    dialog.DoModal();
    return dialog.confirmed;
}

void ShowTimedInfo(QString message) {
    COneshotMsgPos dialog;
    // The length at real speed; with a wait divisor of 10 the notice lasts 200 ms.
    dialog.intervalMs = 2000;
    dialog.message = std::move(message);
    dialog.DoModal();
}

void ShowStockMessage(const QString& text, const QString& caption, StockIcon icon, QWidget* owner) {
    // Indexed by the value of StockIcon, so the order must follow that enum: Warning is 2 and
    // picks the third entry.
    static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                                   QMessageBox::Warning, QMessageBox::Critical};
    QMessageBox box(kIcons[static_cast<int>(icon)], caption, text, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("stockMessageBox"));
    // Without this Qt guesses the format, and a text that looks like markup would be shown as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setObjectName(QStringLiteral("okButton"));
    if (MessageBoxAnswererInstalled()) {
        // Its one button ends it, whichever is answered.
        AnswerMessageBox(
            {.caption = caption, .text = text, .buttons = {QStringLiteral("okButton")}});
        return;
    }
    // Both guards must live through exec, which runs a nested event loop. They end in reverse
    // order, before box is destroyed.
    const WaitCursorPause pause;
    const CModelessWindow::HoldOpen hold(ModalOwner(&box));
    box.exec();
}

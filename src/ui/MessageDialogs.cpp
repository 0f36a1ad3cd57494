/*
 * Wraps the message windows in plain function calls. The first four functions each build a dialog
 * on the stack, fill its public fields and only then call DoModal, because the dialogs read those
 * fields while they open. ShowStockMessage uses a QMessageBox instead.
 */
#include "ui/MessageDialogs.h"

#include "ui/CConfirmErr.h"
#include "ui/CConfirmOK.h"
#include "ui/CConfirmYesCancel.h"
#include "ui/COneshotMsgPos.h"
#include "ui/framework/WaitCursor.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>

void ShowErrorBox(QString titleSuffix, QString first, QString second, QString third) {
    CConfirmErr dialog;
    // The three spaces end up in the caption: a suffix of ": Error" gives "Vexal : Error   ".
    dialog.title = titleSuffix + QStringLiteral("   ");
    dialog.first = std::move(first);
    dialog.second = std::move(second);
    dialog.third = std::move(third);
    dialog.place = true;
    dialog.DoModal();
}

void ShowInfoBox(QString titleSuffix, QString first, QString second, QString third) {
    CConfirmOK dialog;
    dialog.title = std::move(titleSuffix);
    dialog.first = std::move(first);
    dialog.second = std::move(second);
    dialog.third = std::move(third);
    dialog.place = true;
    dialog.DoModal();
}

bool AskOkCancel(QString titleSuffix, QString first, QString second, QString third) {
    CConfirmYesCancel dialog;
    dialog.title = std::move(titleSuffix);
    dialog.first = std::move(first);
    dialog.second = std::move(second);
    dialog.third = std::move(third);
    dialog.place = true;
    dialog.DoModal();
    // Still false unless the dialog set it, so a dismissed question counts as a refusal.
    return dialog.confirmed;
}

void ShowTimedInfo(QString message) {
    COneshotMsgPos dialog;
    // In milliseconds, so the notice asks for two seconds.
    dialog.intervalMs = 2000;
    dialog.message = std::move(message);
    dialog.DoModal();
}

void ShowStockMessage(const QString& text, const QString& caption, StockIcon icon, QWidget* owner) {
    // Indexed by the numeric value of StockIcon, so the order here must match the enumerators, and
    // a value outside 0 to 3 would read past the table.
    static constexpr QMessageBox::Icon kIcons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                                   QMessageBox::Warning, QMessageBox::Critical};
    QMessageBox box(kIcons[static_cast<int>(icon)], caption, text, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("stockMessageBox"));
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Ok)->setObjectName(QStringLiteral("okButton"));
    // A named object, so it lives until the function returns and spans the whole of exec().
    const WaitCursorPause pause;
    box.exec();
}

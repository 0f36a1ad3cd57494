#include "ui/CConfirmSimple.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

CConfirmSimple::CConfirmSimple(QWidget* owner) : CDialogBase(161, 46, owner) {
    setWindowTitle(QStringLiteral("Vexal - Confirmation"));
    messageLine_ = AddStatic("messageLine", 7, 9, 147, 8, QStringLiteral("OK to execute ?"),
                             Qt::AlignHCenter | Qt::AlignTop);
    QPushButton* left = AddButton("okButton", QStringLiteral("OK"), 22, 25, 50, 14, true);
    QPushButton* right = AddButton("cancelButton", QStringLiteral("CANCEL"), 89, 25, 50, 14);
    connect(left, &QPushButton::clicked, this, [this] {
        confirmed = true;
        OnOK();
    });
    connect(right, &QPushButton::clicked, this, [this] { OnCancel(); });
}

void CConfirmSimple::OnInitDialog() {
    messageLine_->setText(message);
    // The template places the window at the owner's client area: left edge, 90 units above.
    QWidget* owner =
        parentWidget() != nullptr ? parentWidget()->window() : QApplication::activeWindow();
    if (owner != nullptr && owner != this) {
        const QPoint client = owner->mapToGlobal(QPoint(0, 0));
        move(client.x(), client.y() - DluY(90));
    }
}

void CConfirmSimple::OnCancel() {
    confirmed = false;
    CDialogBase::OnCancel();
}

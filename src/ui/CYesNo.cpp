#include "ui/CYesNo.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

CYesNo::CYesNo(QWidget* owner) : CDialogBase(161, 46, owner) {
    setWindowTitle(QStringLiteral("Vexal -  Confirmation"));
    messageLine_ = AddStatic("messageLine", 7, 9, 147, 8, {}, Qt::AlignHCenter | Qt::AlignTop);
    QPushButton* left = AddButton("yesButton", QStringLiteral("YES"), 22, 25, 50, 14, true);
    QPushButton* right = AddButton("noButton", QStringLiteral("NO"), 89, 25, 50, 14);
    connect(left, &QPushButton::clicked, this, [this] {
        confirmed = true;
        OnOK();
    });
    connect(right, &QPushButton::clicked, this, [this] { OnCancel(); });
}

void CYesNo::OnInitDialog() {
    messageLine_->setText(message);
    // The template places the window at the owner's client area: left edge, 90 units above.
    QWidget* owner =
        parentWidget() != nullptr ? parentWidget()->window() : QApplication::activeWindow();
    if (owner != nullptr && owner != this) {
        const QPoint client = owner->mapToGlobal(QPoint(0, 0));
        move(client.x(), client.y() - DluY(90));
    }
}

void CYesNo::OnCancel() {
    confirmed = false;
    CDialogBase::OnCancel();
}

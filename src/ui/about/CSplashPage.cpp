/*
 * Shows the product texts in a centred popup and ends it by a timer. OnInitDialog starts the
 * timer, fills the labels and places the window; OnTimer later hides it and ends the dialog with
 * result 1. The key, cancel and close-box handlers do nothing, so user input has no way to end it
 * early.
 */
#include "ui/about/CSplashPage.h"

#include "ui/about/ProductTexts.h"
#include "ui/framework/Bitmaps.h"
#include "ui/framework/UiClock.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace {
constexpr int kCloseTimer = 0;
} // namespace

CSplashPage::CSplashPage(QWidget* owner) : CDialogBase(220, 82, owner) {
    // A popup with a thin border, no caption, above every other window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    AddPicture("logoPicture", 15, 18, LogoBitmap());
    nameLine_ = AddStatic("nameLine", 90, 14, 100, 8);
    buildLine_ = AddStatic("buildLine", 90, 29, 60, 8);
    descriptionLine_ = AddStatic("descriptionLine", 90, 44, 109, 8);
    makerLine_ = AddStatic("makerLine", 90, 59, 121, 8);
}

void CSplashPage::OnInitDialog() {
    SetTimer(kCloseTimer, FixedWaitMs(kShowTimeMs));
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    nameLine_->setFont(bold);
    nameLine_->setText(QString::fromLatin1(kProductNameVersion));
    buildLine_->setText(QString::fromLatin1(kProductBuild));
    descriptionLine_->setText(QString::fromLatin1(kProductDescription));
    makerLine_->setText(QString::fromLatin1(kProductMaker));
    // The font and text must be set before this, because the width a line needs depends on both.
    for (QLabel* line : {nameLine_, buildLine_, descriptionLine_, makerLine_}) {
        WidenToText(line);
    }
    // Centred on the primary screen (the main window is not shown yet).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The screen's own origin is added because it need not be 0. At origin 0, a 1920 wide
        // screen and a 400 wide window give x = 960 - 200 = 760.
        const QRect area = screen->geometry();
        move(area.x() + area.width() / 2 - width() / 2,
             area.y() + area.height() / 2 - height() / 2);
    }
}

void CSplashPage::OnTimer(int id) {
    if (id != kCloseTimer) {
        return;
    }
    // The timer goes first, so that no further tick can end the dialog a second time.
    KillTimer(kCloseTimer);
    hide();
    EndDialog(1);
}

// The splash ends by its timer only.
bool CSplashPage::PreTranslateKey(QKeyEvent*) {
    return true;
}

void CSplashPage::OnCancel() {}

void CSplashPage::OnCloseBox() {}

void CSplashPage::paintEvent(QPaintEvent* event) {
    CDialogBase::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // A one pixel outline reaches one pixel past the rectangle's width and height; without the -1
    // its right and bottom edges would fall outside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

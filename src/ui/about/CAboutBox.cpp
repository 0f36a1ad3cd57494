/*
 * Builds the about box and makes one of its labels act as a link. The constructor creates empty
 * labels and installs the dialog as event filter on the link label; OnInitDialog then sets fonts,
 * colours and texts. A left click on the label passes through eventFilter to OpenMakerSite, which
 * hands the address to the desktop's URL handler.
 */
#include "ui/about/CAboutBox.h"

#include "ui/about/ProductTexts.h"
#include "ui/framework/Bitmaps.h"
#include "ui/framework/WindowPlacement.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

CAboutBox::CAboutBox(QWidget* owner) : CDialogBase(249, 94, owner) {
    setWindowTitle(QStringLiteral("About  Vexal - Serial Port Terminal "));
    AddPicture("logoPicture", 29, 7, LogoBitmap());
    nameLine_ = AddStatic("nameLine", 126, 4, 93, 8);
    tagLine_ = AddStatic("tagLine", 126, 18, 120, 8);
    descriptionLine_ = AddStatic("descriptionLine", 126, 31, 109, 8);
    buildLine_ = AddStatic("buildLine", 126, 42, 55, 8);
    webLink_ = AddStatic("webLink", 126, 55, 103, 8);
    makerLine_ = AddStatic("makerLine", 15, 55, 111, 8);
    spareLine_ = AddStatic("spareLine", 15, 76, 34, 8);
    QPushButton* ok = AddButton("okButton", QStringLiteral("OK"), 101, 72, 50, 15, true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    // QLabel has no clicked signal, so the dialog watches the label's mouse events itself.
    webLink_->installEventFilter(this);
}

void CAboutBox::OnInitDialog() {
    // Starts from a copy of the dialog's font, so only the weight differs from the other lines.
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    nameLine_->setFont(bold);
    nameLine_->setText(QString::fromLatin1(kProductNameVersion));
    descriptionLine_->setText(QString::fromLatin1(kProductDescription));
    buildLine_->setText(QString::fromLatin1(kProductBuild));
    spareLine_->clear();
    makerLine_->setText(QString::fromLatin1(kProductMaker));
    tagLine_->setText(QString::fromLatin1(kProductTagLine));

    QFont underlined = webLink_->font();
    underlined.setUnderline(true);
    webLink_->setFont(underlined);
    QPalette linkColours = webLink_->palette();
    // WindowText is the palette role a QLabel draws its plain text with.
    linkColours.setColor(QPalette::WindowText, QColor(0, 0, 255));
    webLink_->setPalette(linkColours);
    webLink_->setCursor(Qt::PointingHandCursor);
    webLink_->setText(QString::fromLatin1(kMakerSiteText));
    // Runs after fonts and texts are set, since bold type and longer texts need more width.
    // spareLine_ is left out because it was cleared above.
    for (QLabel* line : {nameLine_, tagLine_, descriptionLine_, buildLine_, webLink_, makerLine_}) {
        WidenToText(line);
    }

    CenterWindowOnScreen(this);
}

bool CAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == webLink_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The box stays open; every click opens the site again.
        OpenMakerSite();
        // Returning true consumes the release, so the label does not handle it as well.
        return true;
    }
    // Other events, including releases of other buttons, keep the base class's handling.
    return CDialogBase::eventFilter(watched, event);
}

void CAboutBox::OpenMakerSite() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerSiteUrl)));
}

#include "ui/framework/Bitmaps.h"

#include <QSize>
#include <QString>
#include <QtGlobal>

// The resources live in a static library: register them explicitly, so the linker keeps them.
// (Outside any namespace: the registration function is declared where this is called.)
static void RegisterResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(vexal);
        return true;
    }();
    (void)registered;
}

QPixmap LogoBitmap() {
    RegisterResources();
    return QPixmap(QStringLiteral(":/vexal/bitmap160.png"));
}

QPixmap WarningBitmap() {
    RegisterResources();
    return QPixmap(QStringLiteral(":/vexal/bitmap142.png"));
}

QIcon ProgramIcon() {
    // The icon of the desktop's theme, at every size drawn, so title bars and task switchers
    // show what the menus show.
    RegisterResources();
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/vexal/icons/vexal-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

#include "ui/framework/Bitmaps.h"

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
    return QIcon(LogoBitmap());
}

/*
 * Turns off Qt's X11 shared memory unless the variable already exists, even empty.
 */
#include "ui/framework/WindowSystemSetup.h"

#include <QByteArray>
#include <QtGlobal>

void PrepareWindowSystem() {
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) {
        qputenv("QT_XCB_NO_MITSHM", QByteArrayLiteral("1"));
    }
}

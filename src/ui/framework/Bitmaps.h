// The program's two bitmaps, built into the library as Qt resources.
#pragma once

#include <QIcon>
#include <QPixmap>

// Bitmap 160: the logo, 70 x 64, a desk telephone (splash, about box, main dialog).
QPixmap LogoBitmap();
// Bitmap 142: 35 x 33, a yellow warning triangle (error messages).
QPixmap WarningBitmap();
// The logo as the windows' icon.
QIcon ProgramIcon();

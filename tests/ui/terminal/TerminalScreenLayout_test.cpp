// The terminal font against the terminal screen's pixel layout, for every fixed-pitch family
// installed on the machine that runs the tests, not only the one the system picks.
#include "ui/terminal/TerminalScreenLayout.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList FixedPitchFamilies() {
    QStringList families;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family)) {
            families << family;
        }
    }
    const QString system = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    if (!families.contains(system)) {
        families << system;
    }
    return families;
}

} // namespace

// Fitted, each font keeps its text inside the controls: the prompt "LINE   >" ends before the
// command line (which is drawn over it), the longest log line (number column and 64 characters)
// fits the line control, and a line fits the 18-pixel pitch of the log.
TEST(TerminalScreenLayoutTest, EveryFixedPitchFontFitsTheLayout) {
    const QString widestLine = QStringLiteral("4000|  ") + QString(64, QLatin1Char('W'));
    for (const QString& family : FixedPitchFamilies()) {
        SCOPED_TRACE(family.toStdString());
        const QFont font = FitTerminalFont(QFont(family));
        const QFontMetrics metrics(font);
        EXPECT_LE(metrics.height(), 18);
        const int promptInkEnd =
            TerminalPromptRect().left() +
            metrics.boundingRect(QString::fromLatin1(TerminalPromptText("ON"))).right();
        EXPECT_LT(promptInkEnd + 1, TerminalCommandLineRect("ON").left());
        EXPECT_LE(metrics.horizontalAdvance(widestLine), TerminalLogLineRect(0).width());
        // Still readable: the font is brought to the cell, not shrunk beyond it.
        EXPECT_GE(font.pixelSize(), 11);
    }
}

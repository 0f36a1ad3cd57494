/*
 * Turns the setting strings and the display scaling into fixed pixel rectangles, a window size and
 * a fitted font. INPUT_MAX and the scaling each pick a row from a small table, and the other
 * positions are sums of the constants below. Nothing is stored between calls, so the functions can
 * be called in any order.
 */
#include "ui/terminal/TerminalScreenLayout.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <algorithm>
#include <string_view>

namespace {

struct InputMaxRow {
    std::string_view inputMax; // empty in the row for any other value
    int buttonWidth;
    int windowWidth;
};

constexpr InputMaxRow kInputMaxRows[] = {
    {"N", 60, 460},
    {"M", 70, 520},
    {"W", 80, 580},
    {"", 60, 535},
};

// The fallback is taken by position, so the row with the empty key must stay last. An unknown
// value gets buttons as wide as for "N" but a window of 535 instead of 460.
const InputMaxRow& InputMaxRowOf(std::string_view inputMax) {
    for (const InputMaxRow& row : kInputMaxRows) {
        if (!row.inputMax.empty() && row.inputMax == inputMax) {
            return row;
        }
    }
    return kInputMaxRows[std::size(kInputMaxRows) - 1];
}

struct ScaleRow {
    int percent; // 0 in the row for any other value
    int heightWithKeys;
    int heightWithoutKeys;
};

constexpr ScaleRow kScaleRows[] = {
    {100, 740, 675}, {125, 750, 680}, {150, 760, 691}, {175, 770, 699}, {0, 740, 657},
};

// Only exact percentages match: 110 takes the last row, not the one for 100, and gives 657 without
// keys instead of 675.
const ScaleRow& ScaleRowOf(int percent) {
    for (const ScaleRow& row : kScaleRows) {
        if (row.percent != 0 && row.percent == percent) {
            return row;
        }
    }
    return kScaleRows[std::size(kScaleRows) - 1];
}

bool LineNumbersOn(std::string_view lineNum) {
    return lineNum == "ON";
}

constexpr int kLineNumberExtraWidth = 50;
constexpr int kTextWidth = 600;
constexpr int kTextHeight = 20;
constexpr int kTextTop = 12;
constexpr int kLogLeft = 22;
constexpr int kLogTop = 35;
constexpr int kLogPitch = 18;
constexpr int kButtonTop = 628;
constexpr int kButtonRowPitch = 32;
constexpr int kButtonGap = 9;
constexpr int kButtonHeight = 22;

} // namespace

const char* TerminalPromptText(std::string_view lineNum) {
    return LineNumbersOn(lineNum) ? "LINE   >" : ">";
}

QRect TerminalPromptRect() {
    return {kLogLeft, kTextTop, kTextWidth, kTextHeight};
}

QRect TerminalCommandLineRect(std::string_view lineNum) {
    return {LineNumbersOn(lineNum) ? 87 : 32, kTextTop, kTextWidth, kTextHeight};
}

QRect TerminalLogLineRect(int i) {
    return {kLogLeft, kLogTop + kLogPitch * i, kTextWidth, kTextHeight};
}

int TerminalButtonWidth(std::string_view inputMax) {
    return InputMaxRowOf(inputMax).buttonWidth;
}

// For "N" without line numbers, column 5 starts at 20 + 5 * (60 + 9) = 365.
QRect TerminalButtonRect(int c, int r, std::string_view inputMax, std::string_view lineNum) {
    const int w = TerminalButtonWidth(inputMax);
    const int x0 = LineNumbersOn(lineNum) ? 45 : 20;
    return {x0 + c * (w + kButtonGap), kButtonTop + kButtonRowPitch * r, w, kButtonHeight};
}

QSize TerminalWindowSize(std::string_view inputMax, std::string_view lineNum,
                         std::string_view funcKey, int scalePercent) {
    int width = InputMaxRowOf(inputMax).windowWidth;
    if (LineNumbersOn(lineNum)) {
        width += kLineNumberExtraWidth;
    }
    const ScaleRow& scale = ScaleRowOf(scalePercent);
    return {width, funcKey == "ON" ? scale.heightWithKeys : scale.heightWithoutKeys};
}

QFont FitTerminalFont(QFont font) {
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    // Size 2 is the last one tried and is kept even if it does not fit.
    for (int pixels = kTerminalLineHeight; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetricsF metrics(font);
        qreal cell = 0;
        for (char c = ' '; c <= '~'; ++c) {
            cell = std::max(cell, metrics.horizontalAdvance(QLatin1Char(c)));
        }
        if (metrics.height() <= kTerminalLineHeight && cell <= kTerminalCellWidth) {
            break;
        }
    }
    return font;
}

QFont TerminalFont() {
    QFont font(QStringLiteral("Consolas"));
    // QFont keeps the requested family name even when it is not installed; QFontInfo tells which
    // family was really matched.
    if (QFontInfo(font).family() != QLatin1String("Consolas")) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    return FitTerminalFont(font);
}

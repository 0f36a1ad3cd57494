// The pixel layout of the terminal screen: where the prompt, the command line display, the 32
// log lines and the twelve buttons stand, and the window's outer size, for the settings
// INPUT_MAX, LINE_NUM, FUNC_KEY and the display scaling.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include <string_view>

inline constexpr int kTerminalLogLines = 32;
inline constexpr int kTerminalButtonColumns = 6;
inline constexpr int kTerminalButtonRows = 2;

// "LINE   >" with line numbers, ">" without.
const char* TerminalPromptText(std::string_view lineNum);
QRect TerminalPromptRect();
QRect TerminalCommandLineRect(std::string_view lineNum);
// Log line i (0 to 31): 600 x 20, 18 pixels apart.
QRect TerminalLogLineRect(int i);
// The button in column c (0 to 5) and row r (0 or 1).
QRect TerminalButtonRect(int c, int r, std::string_view inputMax, std::string_view lineNum);
// Button width 60, 70 or 80 for INPUT_MAX "N", "M", "W" (60 otherwise).
int TerminalButtonWidth(std::string_view inputMax);
// The outer size of the window: its width from INPUT_MAX and LINE_NUM, its height from
// FUNC_KEY and the display scaling in percent.
QSize TerminalWindowSize(std::string_view inputMax, std::string_view lineNum,
                         std::string_view funcKey, int scalePercent);

// The pixel positions above are made for the cell of "Consolas" at an 18-pixel line: 8 pixels,
// so that "LINE   >" ends before the command line at 87 and a log line with its number column
// (7 + 64 characters) fits the 600 pixels of its control. Another font is sized to the same
// cell, or its text would run under the command line and past the end of the log lines.
inline constexpr int kTerminalLineHeight = 18;
inline constexpr int kTerminalCellWidth = 8;

// The font of the prompt, the command line display and the log lines: "Consolas" when installed,
// else the system's fixed-pitch font, fitted by FitTerminalFont.
QFont TerminalFont();
// font (its family) at the largest pixel size whose line is at most kTerminalLineHeight high and
// whose printable ASCII characters are each at most kTerminalCellWidth wide.
QFont FitTerminalFont(QFont font);

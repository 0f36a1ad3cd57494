// Draws the 32 log lines of the terminal screen in one widget beneath them. The line controls
// keep the texts, fonts, colours and places (what the window shows and the tests read), but are
// not shown: each line is drawn here, from the text it is given, into its own rectangle, exactly
// as a plain text label draws itself over the window's background. When the texts moved by
// whole lines (a scroll, or an exchange that added lines at the bottom of the log) the pixels
// already drawn move along and only the lines that came into view are drawn, with the one at the
// other end whose neighbour left; other changes draw the changed lines alone, never the whole
// log again.
#pragma once

#include <QColor>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <array>

class QPaintEvent;

class LogLinesView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kLines = 32;

    // lines are the line controls in their order, with their geometry in the parent's
    // coordinates; the view covers them all.
    LogLinesView(QWidget* parent, const std::array<QLabel*, kLines>& lines);

    // The colour behind the lines (the window's background).
    void SetBackground(const QColor& colour);
    // Shows the texts of the 32 lines (those the line controls are given): a shift by whole
    // lines scrolls, the lines that differ then are drawn.
    void Show(const std::array<QString, kLines>& texts);
    // Draws what Show left to draw at once, instead of with the next round of the event loop.
    void PaintNow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect LineRect(int i) const;
    // The rows only line i draws into: its pitch when no line's ink reaches the next line.
    QRect OwnRect(int i) const;
    // By how many lines the texts now moved up from those shown (negative: down).
    int BestShift(const std::array<QString, kLines>& now) const;
    // The columns left of which a text's ink lies (0 for none).
    int InkRight(const QString& text) const;
    // Draws line i again from its left end up to column inkRight.
    void UpdateLine(int i, int inkRight);
    // Asks for rect to be drawn.
    void Mark(const QRect& rect);
    // Takes the glyphs of the characters a line can show from the font, when shaping a text
    // of them places glyph k of a line at k times one advance (a fixed-pitch font without
    // substitutions or kerning). The lines are then drawn from that table, without shaping each
    // text again: the same glyphs at the same places.
    void TakeGlyphTable(const QFont& font);
    // Line text as the glyphs the table gives; false when a character has none there.
    bool GlyphsOf(const QString& text, QGlyphRun& run) const;

    std::array<QLabel*, kLines> lines_;
    std::array<QString, kLines> shown_;
    // What was asked to be drawn and is not yet.
    QRegion pending_;
    QColor background_;
    int pitch_ = 0;
    // No line's ink reaches into the rows of the line below (the two rows of each line control
    // beyond the pitch stay background).
    bool separateLines_ = false;
    // The widest character cell of the font, and the pixels a glyph's ink may reach beyond it.
    qreal cell_ = 0;
    int inkMargin_ = 1;
    // The glyph of each character code below 256 (0: none in the table) and the advance from
    // one glyph to the next; glyphFont_ is invalid when the lines are shaped as they are drawn.
    QRawFont glyphFont_;
    std::array<quint32, 256> glyphOf_{};
    qreal glyphAdvance_ = 0;
};

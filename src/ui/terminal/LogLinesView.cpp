#include "ui/terminal/LogLinesView.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The characters a log line can show: Latin-1 without the control codes.
template <typename Visit> void ForEachShownCharacter(Visit visit) {
    for (int c = 0x20; c <= 0xFF; ++c) {
        if (c < 0x7F || c >= 0xA0) {
            visit(QChar(c));
        }
    }
}

// Whether every character keeps its ink above the next line's top when drawn from the top of
// its line: then each line's pixels depend on its own text alone.
bool InkStaysAbovePitch(const QFont& font, int pitch) {
    const QFontMetrics metrics(font);
    int bottom = 0;
    ForEachShownCharacter(
        [&](QChar c) { bottom = std::max(bottom, metrics.boundingRect(c).bottom()); });
    // One row more for the blended edge of the lowest pixels.
    return metrics.ascent() + bottom + 1 < pitch;
}

} // namespace

LogLinesView::LogLinesView(QWidget* parent, const std::array<QLabel*, kLines>& lines)
    : QWidget(parent), lines_(lines) {
    setObjectName(QStringLiteral("logLines"));
    // Every pixel is drawn by paintEvent, so the window beneath need not be drawn first and
    // the pixels can be moved when the log scrolls.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QRect area;
    for (const QLabel* line : lines_) {
        area |= line->geometry();
    }
    setGeometry(area);
    pitch_ = lines_[1]->geometry().top() - lines_[0]->geometry().top();
    // The lines share one font, set before the view is made.
    const QFont font = lines_[0]->font();
    separateLines_ = InkStaysAbovePitch(font, pitch_);
    const QFontMetricsF metrics(font);
    qreal overhang = 0;
    ForEachShownCharacter([&](QChar c) {
        cell_ = std::max(cell_, metrics.horizontalAdvance(c));
        overhang = std::max({overhang, -metrics.leftBearing(c), -metrics.rightBearing(c)});
    });
    // A glyph's blended edge takes a pixel more.
    inkMargin_ = static_cast<int>(std::ceil(overhang)) + 1;
    TakeGlyphTable(font);
    for (int i = 0; i < kLines; ++i) {
        shown_[i] = lines_[i]->text();
    }
}

void LogLinesView::TakeGlyphTable(const QFont& font) {
    // A format character (the soft hyphen) is not drawn as a glyph of its own: a line holding
    // one is shaped.
    QString all;
    ForEachShownCharacter([&](QChar c) {
        if (c.category() != QChar::Other_Format) {
            all += c;
        }
    });
    QTextLayout layout(all, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // One run in one font (no character drawn from a fallback font), one glyph a character.
    if (runs.size() != 1 || runs[0].glyphIndexes().size() != all.size()) {
        return;
    }
    const QList<quint32> glyphs = runs[0].glyphIndexes();
    const QList<QPointF> places = runs[0].positions();
    const qreal advance = places.size() > 1 ? places[1].x() - places[0].x() : 0;
    std::array<quint32, 256> table{};
    for (qsizetype k = 0; k < all.size(); ++k) {
        const QPointF expected(places[0].x() + static_cast<qreal>(k) * advance, places[0].y());
        if (places[k] != expected || glyphs[k] == 0) {
            return;
        }
        table[all[k].unicode()] = glyphs[k];
    }
    glyphFont_ = runs[0].rawFont();
    glyphOf_ = table;
    glyphAdvance_ = advance;
}

bool LogLinesView::GlyphsOf(const QString& text, QGlyphRun& run) const {
    QList<quint32> glyphs(text.size());
    QList<QPointF> places(text.size());
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        const quint32 glyph = c < glyphOf_.size() ? glyphOf_[c] : 0;
        if (glyph == 0) {
            return false;
        }
        glyphs[k] = glyph;
        places[k] = QPointF(static_cast<qreal>(k) * glyphAdvance_, 0);
    }
    run.setRawFont(glyphFont_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(places);
    return true;
}

void LogLinesView::SetBackground(const QColor& colour) {
    if (colour != background_) {
        background_ = colour;
        update();
    }
}

QRect LogLinesView::LineRect(int i) const {
    return lines_[i]->geometry().translated(-pos());
}

QRect LogLinesView::OwnRect(int i) const {
    const QRect rect = LineRect(i);
    return separateLines_ ? QRect(rect.left(), rect.top(), rect.width(), pitch_) : rect;
}

int LogLinesView::InkRight(const QString& text) const {
    if (text.isEmpty()) {
        return 0;
    }
    const int right = static_cast<int>(std::ceil(static_cast<qreal>(text.size()) * cell_));
    return std::min(width(), right + inkMargin_);
}

void LogLinesView::UpdateLine(int i, int inkRight) {
    if (inkRight > 0) {
        QRect rect = OwnRect(i);
        rect.setRight(rect.left() + inkRight - 1);
        Mark(rect);
    }
}

void LogLinesView::Mark(const QRect& rect) {
    update(rect);
    pending_ += rect;
}

void LogLinesView::PaintNow() {
    if (!pending_.isEmpty()) {
        repaint(pending_);
    }
}

int LogLinesView::BestShift(const std::array<QString, kLines>& now) const {
    // Line i of now stands where line i + shift was shown. Shifts by 0, 1, -1, 2, -2, ... in
    // turn: the one that leaves the most lines where they already are, the smallest on a tie.
    int best = 0;
    int bestKept = -1;
    for (int step = 0; step < 2 * kLines - 1; ++step) {
        const int shift = (step + 1) / 2 * (step % 2 == 1 ? 1 : -1);
        const int overlap = kLines - std::abs(shift);
        if (overlap <= bestKept) {
            break; // no later shift can keep more
        }
        int kept = 0;
        for (int i = std::max(0, -shift); i < kLines && i + shift < kLines; ++i) {
            kept += now[i] == shown_[i + shift] ? 1 : 0;
        }
        if (kept > bestKept) {
            best = shift;
            bestKept = kept;
        }
    }
    return best;
}

void LogLinesView::Show(const std::array<QString, kLines>& now) {
    if (now == shown_) {
        return;
    }
    // Moved by whole lines (the log scrolled, or an exchange added lines at the bottom): the
    // pixels move along, and only the lines that do not stand on their own pixels are drawn.
    // Right of the longest line shown there is only background: that part stays as it is.
    const int shift = BestShift(now);
    if (shift != 0) {
        int inkRight = 0;
        for (const QString& text : shown_) {
            inkRight = std::max(inkRight, InkRight(text));
        }
        if (inkRight > 0) {
            const QRect area(0, 0, inkRight, height());
            scroll(0, -shift * pitch_, area);
            // The rows the pixels left, which the scroll marks to be drawn.
            pending_ += QRegion(area) - QRegion(area.translated(0, -shift * pitch_));
        }
    }
    for (int i = 0; i < kLines; ++i) {
        const int from = i + shift;
        const bool moved = from >= 0 && from < kLines;
        if (!moved || now[i] != shown_[from]) {
            // What the line shows now, over what its pixels held.
            UpdateLine(i, std::max(InkRight(now[i]), moved ? InkRight(shown_[from]) : 0));
        }
    }
    // A line control is two pixels taller than the pitch. Where ink reaches below the pitch,
    // the line at the edge the pixels moved towards holds a piece of its old neighbour and is
    // drawn again; where none does, only the two rows below the last line's pitch can hold
    // stray ink: the top of the line that moved out of view below.
    if (separateLines_) {
        if (shift < 0) {
            Mark(LineRect(kLines - 1).adjusted(0, pitch_, 0, 0));
        }
    } else if (shift > 0) {
        UpdateLine(0, width());
    } else if (shift < 0) {
        UpdateLine(kLines - 1, width());
    }
    shown_ = now;
}

void LogLinesView::paintEvent(QPaintEvent* event) {
    pending_ -= event->region();
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, background_);
    // In the order of the line controls, each clipped to its own rectangle, as the controls
    // draw themselves: the text from the top left corner in the label's text colour.
    const QFont font = lines_[0]->font();
    const qreal ascent = QFontMetricsF(font).ascent();
    painter.setFont(font);
    for (int i = 0; i < kLines; ++i) {
        const QLabel* line = lines_[i];
        const QString& text = shown_[i];
        if (!OwnRect(i).intersects(dirty) || text.isEmpty()) {
            continue;
        }
        const QRect rect = LineRect(i);
        painter.setClipRect(rect & dirty);
        painter.setPen(line->palette().color(line->foregroundRole()));
        const QPointF baseline(rect.left(), rect.top() + ascent);
        QGlyphRun run;
        if (glyphFont_.isValid() && GlyphsOf(text, run)) {
            painter.drawGlyphRun(baseline, run);
        } else {
            painter.drawText(baseline, text);
        }
    }
}

#include "ui/terminal/CommandLineDisplay.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextForceLeftToRight;

// Control characters are not laid out in cells of their own (a line feed breaks the line).
bool HasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

} // namespace

CommandLineDisplay::CommandLineDisplay(QWidget* parent) : QWidget(parent) {
    // Transparent: the window's background shows through, in the colour of the scheme.
    setAutoFillBackground(false);
    inkMargin_ = InkMargin();
}

int CommandLineDisplay::InkMargin() const {
    // How far any character the line can hold (Latin-1) reaches beyond its cell, with a pixel
    // for the blended edge.
    const QFontMetricsF metrics(font());
    qreal overhang = 0;
    for (int c = 0x20; c <= 0xFF; ++c) {
        if (c < 0x7F || c >= 0xA0) {
            overhang = std::max(
                {overhang, -metrics.leftBearing(QChar(c)), -metrics.rightBearing(QChar(c))});
        }
    }
    return static_cast<int>(std::ceil(overhang)) + 1;
}

void CommandLineDisplay::ShowText(const QString& text, bool paintNow) {
    if (text == text_) {
        return;
    }
    std::vector<qreal> edges = CharacterEdges(text, CommonPrefix(text));
    const QRect changed = ChangedArea(text, edges);
    text_ = text;
    edges_ = std::move(edges);
    if (paintNow) {
        repaint(changed);
    } else {
        update(changed);
    }
}

qsizetype CommandLineDisplay::CommonPrefix(const QString& line) const {
    qsizetype n = 0;
    while (n < line.size() && n < text_.size() && line[n] == text_[n]) {
        ++n;
    }
    return n;
}

std::vector<qreal> CommandLineDisplay::CharacterEdges(const QString& line, qsizetype kept) const {
    // The terminal font is fixed-pitch and sets no kerning: each character begins where the one
    // before it ends (a character the font lacks takes the advance of the font that stands in).
    // The edges up to the first kept characters are those of the line shown now.
    std::vector<qreal> edges(static_cast<size_t>(line.size()) + 1, 0.0);
    std::copy(edges_.begin(), edges_.begin() + kept + 1, edges.begin());
    const QFontMetricsF metrics(font());
    for (qsizetype i = kept; i < line.size(); ++i) {
        edges[static_cast<size_t>(i) + 1] =
            edges[static_cast<size_t>(i)] + metrics.horizontalAdvance(line[i]);
    }
    return edges;
}

QRect CommandLineDisplay::ChangedArea(const QString& after,
                                      const std::vector<qreal>& afterEdges) const {
    const QString& before = text_;
    if (HasControlCharacter(before) || HasControlCharacter(after)) {
        return rect();
    }
    // The characters from `first` up to the tails both lines share.
    qsizetype first = 0;
    while (first < before.size() && first < after.size() && before[first] == after[first]) {
        ++first;
    }
    qsizetype endBefore = before.size();
    qsizetype endAfter = after.size();
    while (endBefore > first && endAfter > first && before[endBefore - 1] == after[endAfter - 1]) {
        --endBefore;
        --endAfter;
    }
    const qreal left =
        std::min(edges_[static_cast<size_t>(first)], afterEdges[static_cast<size_t>(first)]);
    const qreal rightBefore = edges_[static_cast<size_t>(endBefore)];
    const qreal rightAfter = afterEdges[static_cast<size_t>(endAfter)];
    // A glyph may reach past its cell by its bearings, and its edge pixels are blended.
    const int margin = inkMargin_;
    const int x0 = static_cast<int>(std::floor(left)) - margin;
    // The shared tail needs no repaint while it stands where it stood; once it moved, the rest
    // of the line changed as well.
    const bool tailMoved = endBefore < before.size() && rightBefore != rightAfter;
    const int x1 = tailMoved
                       ? width()
                       : static_cast<int>(std::ceil(std::max(rightBefore, rightAfter))) + margin;
    return QRect(QPoint(x0, 0), QPoint(x1 - 1, height() - 1)) & rect();
}

void CommandLineDisplay::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Opaque: the line fills what it draws in the window's background colour itself (one
    // painter for the background and the text), so the window beneath is not drawn.
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        painter.fillRect(event->rect(), palette().color(QPalette::Window));
    }
    if (HasControlCharacter(text_) || text_.isEmpty()) {
        style()->drawItemText(&painter, rect(), kTextFlags, palette(), isEnabled(), text_,
                              QPalette::WindowText);
        return;
    }
    // Only the characters whose ink can reach the area to draw (a blink: the mark's cell and
    // its neighbours), each where it stands in the whole line.
    const QRect dirty = event->rect();
    qsizetype first = 0;
    while (first < text_.size() &&
           edges_[static_cast<size_t>(first) + 1] + inkMargin_ <= dirty.left()) {
        ++first;
    }
    qsizetype end = first;
    while (end < text_.size() && edges_[static_cast<size_t>(end)] - inkMargin_ <= dirty.right()) {
        ++end;
    }
    if (first == end) {
        return;
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawStaticText(QPointF(edges_[static_cast<size_t>(first)], 0),
                           LaidOut(text_.mid(first, end - first)));
}

const QStaticText& CommandLineDisplay::LaidOut(const QString& part) {
    // A blink draws the same few characters in turn: they are laid out once, not at every blink.
    for (LaidOutPart& kept : laidOut_) {
        if (kept.used != 0 && kept.text.text() == part) {
            kept.used = ++uses_;
            return kept.text;
        }
    }
    LaidOutPart& oldest = *std::min_element(
        laidOut_.begin(), laidOut_.end(),
        [](const LaidOutPart& a, const LaidOutPart& b) { return a.used < b.used; });
    oldest.text = QStaticText(part);
    oldest.text.setTextFormat(Qt::PlainText);
    oldest.text.prepare(QTransform(), font());
    oldest.used = ++uses_;
    return oldest.text;
}

void CommandLineDisplay::changeEvent(QEvent* event) {
    // Another font sets the characters elsewhere (the change repaints the whole widget).
    if (event->type() == QEvent::FontChange) {
        edges_ = CharacterEdges(text_, 0);
        inkMargin_ = InkMargin();
        laidOut_ = {};
    }
    QWidget::changeEvent(event);
}

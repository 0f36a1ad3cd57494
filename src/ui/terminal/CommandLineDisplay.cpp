#include "ui/terminal/CommandLineDisplay.h"

#include <QEvent>
#include <QFontMetricsF>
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
}

void CommandLineDisplay::ShowText(const QString& text, bool paintNow) {
    if (text == text_) {
        return;
    }
    std::vector<qreal> edges = CharacterEdges(text);
    const QRect changed = ChangedArea(text, edges);
    text_ = text;
    edges_ = std::move(edges);
    if (paintNow) {
        repaint(changed);
    } else {
        update(changed);
    }
}

std::vector<qreal> CommandLineDisplay::CharacterEdges(const QString& line) const {
    // The terminal font is fixed-pitch and sets no kerning: each character begins where the one
    // before it ends (a character the font lacks takes the advance of the font that stands in).
    std::vector<qreal> edges(static_cast<size_t>(line.size()) + 1, 0.0);
    const QFontMetricsF metrics(font());
    for (qsizetype i = 0; i < line.size(); ++i) {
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
    const QFontMetricsF metrics(font());
    qreal overhang = 0;
    for (const QString& part :
         {before.mid(first, endBefore - first), after.mid(first, endAfter - first)}) {
        for (QChar c : part) {
            overhang = std::max({overhang, -metrics.leftBearing(c), -metrics.rightBearing(c)});
        }
    }
    const int margin = static_cast<int>(std::ceil(overhang)) + 1;
    const int x0 = static_cast<int>(std::floor(left)) - margin;
    // The shared tail needs no repaint while it stands where it stood; once it moved, the rest
    // of the line changed as well.
    const bool tailMoved = endBefore < before.size() && rightBefore != rightAfter;
    const int x1 = tailMoved
                       ? width()
                       : static_cast<int>(std::ceil(std::max(rightBefore, rightAfter))) + margin;
    return QRect(QPoint(x0, 0), QPoint(x1 - 1, height() - 1)) & rect();
}

void CommandLineDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);

    style()->drawItemText(&painter, rect(), kTextFlags, palette(), isEnabled(), text_,
                          QPalette::WindowText);
}

void CommandLineDisplay::changeEvent(QEvent* event) {
    // Another font sets the characters elsewhere (the change repaints the whole widget).
    if (event->type() == QEvent::FontChange) {
        edges_ = CharacterEdges(text_);
    }
    QWidget::changeEvent(event);
}

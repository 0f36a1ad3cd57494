#include "ui/terminal/CommandLineDisplay.h"

#include "ui/terminal/XcbCellCopy.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <utility>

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
    if (XcbCellCopy::Available()) {
        cells_ = std::make_unique<XcbCellCopy>();
    }
}

CommandLineDisplay::~CommandLineDisplay() = default;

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
    if (text == text_ || ShowKeptCell(text)) {
        return;
    }
    std::vector<qreal> edges = CharacterEdges(text, CommonPrefix(text));
    const QRect changed = ChangedArea(text, edges);
    QString before = std::exchange(text_, text);
    const std::vector<qreal> beforeEdges = std::exchange(edges_, std::move(edges));
    const bool copied = KeepCell(before, beforeEdges, changed);
    previous_ = std::move(before);
    if (copied) {
        return;
    }
    if (paintNow) {
        repaint(changed);
    } else {
        update(changed);
    }
}

int CommandLineDisplay::KeptState(const QString& text) const {
    if (cells_ == nullptr || !cells_->Loaded()) {
        return -1;
    }
    for (int state = 0; state < XcbCellCopy::kStates; ++state) {
        if (text == cellTexts_[static_cast<size_t>(state)] &&
            text_ == cellTexts_[static_cast<size_t>(1 - state)]) {
            return state;
        }
    }
    return -1;
}

bool CommandLineDisplay::ShowKeptCell(const QString& text) {
    const int state = KeptState(text);
    if (state < 0 || !cells_->Show(state)) {
        return false;
    }
    previous_ = std::exchange(text_, text);
    edges_ = cellEdges_[static_cast<size_t>(state)];
    return true;
}

bool CommandLineDisplay::KeepCell(const QString& before, const std::vector<qreal>& beforeEdges,
                                  const QRect& changed) {
    if (cells_ == nullptr) {
        return false;
    }
    // The kept cell stays while the line goes on between its two texts (shown by a repaint while
    // the copy was not sound).
    if (cells_->Loaded() && changed == cells_->Cell() &&
        ((before == cellTexts_[0] && text_ == cellTexts_[1]) ||
         (before == cellTexts_[1] && text_ == cellTexts_[0]))) {
        return false;
    }
    cells_->Drop();
    // Back to the text before: the line blinks. The cell is kept in both states, painted as a
    // repaint paints it (opaque: the widget alone decides its pixels).
    if (text_ != previous_ || changed.isEmpty() || !testAttribute(Qt::WA_OpaquePaintEvent)) {
        return false;
    }
    cellTexts_ = {before, text_};
    cellEdges_ = {beforeEdges, edges_};
    const bool kept = cells_->Load(this, changed, [this, &changed](QPainter& painter, int state) {
        painter.setFont(font());
        PaintLine(painter, changed, cellTexts_[static_cast<size_t>(state)],
                  cellEdges_[static_cast<size_t>(state)]);
    });
    return kept && cells_->Show(1);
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
    PaintLine(painter, event->rect(), text_, edges_);
}

void CommandLineDisplay::PaintLine(QPainter& painter, const QRect& area, const QString& line,
                                   const std::vector<qreal>& edges) {
    // Opaque: the line fills what it draws in the window's background colour itself (one
    // painter for the background and the text), so the window beneath is not drawn.
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        painter.fillRect(area, palette().color(QPalette::Window));
    }
    if (HasControlCharacter(line) || line.isEmpty()) {
        style()->drawItemText(&painter, rect(), kTextFlags, palette(), isEnabled(), line,
                              QPalette::WindowText);
        return;
    }
    // Only the characters whose ink can reach the area to draw (a blink: the mark's cell and
    // its neighbours), each where it stands in the whole line.
    qsizetype first = 0;
    while (first < line.size() &&
           edges[static_cast<size_t>(first) + 1] + inkMargin_ <= area.left()) {
        ++first;
    }
    qsizetype end = first;
    while (end < line.size() && edges[static_cast<size_t>(end)] - inkMargin_ <= area.right()) {
        ++end;
    }
    if (first == end) {
        return;
    }
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawStaticText(QPointF(edges[static_cast<size_t>(first)], 0),
                           LaidOut(line.mid(first, end - first)));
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
    // The kept cell shows the line in the font, colours and style it was painted in.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
        if (cells_ != nullptr) {
            cells_->Drop();
        }
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void CommandLineDisplay::resizeEvent(QResizeEvent* event) {
    if (cells_ != nullptr) {
        cells_->Drop();
    }
    QWidget::resizeEvent(event);
}

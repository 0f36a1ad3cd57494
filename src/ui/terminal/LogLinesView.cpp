#include "ui/terminal/LogLinesView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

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
    for (int i = 0; i < kLines; ++i) {
        shown_[i] = lines_[i]->text();
    }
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

void LogLinesView::UpdateLine(int i) {
    update(LineRect(i));
}

void LogLinesView::FollowLines() {
    std::array<QString, kLines> now;
    for (int i = 0; i < kLines; ++i) {
        now[i] = lines_[i]->text();
    }
    // The lines moved up by one (the log scrolled down) or down by one (up).
    bool up = true;
    bool down = true;
    for (int i = 0; i + 1 < kLines && (up || down); ++i) {
        up = up && now[i] == shown_[i + 1];
        down = down && now[i + 1] == shown_[i];
    }
    const bool changed = now != shown_;
    shown_ = now;
    if (!changed) {
        return;
    }
    if (up || down) {
        scroll(0, up ? -pitch_ : pitch_);
        // The line that came into view, and the one at the other end, whose neighbour's pixels
        // reaching into it were moved along.
        UpdateLine(0);
        UpdateLine(kLines - 1);
        return;
    }
    for (int i = 0; i < kLines; ++i) {
        UpdateLine(i);
    }
}

void LogLinesView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, background_);
    // In the order of the line controls, each clipped to its own rectangle, as the controls
    // draw themselves.
    for (int i = 0; i < kLines; ++i) {
        const QLabel* line = lines_[i];
        const QRect rect = LineRect(i);
        if (!rect.intersects(dirty) || line->text().isEmpty()) {
            continue;
        }
        painter.save();
        painter.setClipRect(rect & dirty);
        painter.setFont(line->font());
        // The flags and colours a plain text label draws its Latin-1 text with.
        const int flags =
            QStyle::visualAlignment(Qt::LeftToRight, line->alignment()) | Qt::TextForceLeftToRight;
        style()->drawItemText(&painter, rect, flags, line->palette(), line->isEnabled(),
                              line->text(), line->foregroundRole());
        painter.restore();
    }
}

#include "monitor/PlotWidget.h"

#include "monitor/PlotDrawing.h"
#include "monitor/core/MonitorRecord.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr int kLeftMargin = 64;
constexpr int kRightMargin = 12;
constexpr int kTopMargin = 6;
constexpr int kBottomMargin = 22;
constexpr int kLaneGap = 6;

const QColor kSeriesColours[] = {
    QColor(0x80, 0x80, 0x80), QColor(0xd6, 0x27, 0x28), QColor(0x1f, 0x77, 0xb4),
    QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd),
    QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2),
};

QColor SeriesColour(std::size_t series) {
    return kSeriesColours[series % std::size(kSeriesColours)];
}

QString ValueText(double value) {
    return QString::number(value, 'g', 6);
}

// A step of 1, 2 or 5 times a power of ten that gives about `count` ticks over span.
double TickStep(double span, int count) {
    const double rough = span / std::max(count, 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * power >= rough) {
            return factor * power;
        }
    }
    return 10 * power;
}

} // namespace

PlotWidget::PlotWidget(ExchangeStore& store, QWidget* parent)
    : QWidget(parent), store_(store), refresh_(new QTimer(this)) {
    setObjectName(QStringLiteral("plot"));
    refresh_->setSingleShot(true);
    refresh_->setInterval(kRefreshMs);
    connect(refresh_, &QTimer::timeout, this, &PlotWidget::Refresh);
    setMouseTracking(true);
    setMinimumHeight(160);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect PlotWidget::PlotArea() const {
    return rect().adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin);
}

bool PlotWidget::SeriesShown(std::size_t series) const {
    return series >= hidden_.size() || !hidden_[series];
}

void PlotWidget::SetSeriesShown(std::size_t series, bool shown) {
    if (hidden_.size() <= series) {
        hidden_.resize(series + 1, false);
    }
    hidden_[series] = !shown;
    update();
}

void PlotWidget::SetPaused(bool paused) {
    paused_ = paused;
    if (!paused_ && following_) {
        UpdateFollowedView();
    }
    update();
}

void PlotWidget::SetAutoscale(bool on) {
    if (!on) {
        fixedRanges_.clear();
        for (const Lane& lane : Lanes()) {
            if (fixedRanges_.size() <= lane.series) {
                fixedRanges_.resize(lane.series + 1, {0.f, 0.f});
            }
            fixedRanges_[lane.series] = {lane.low, lane.high};
        }
    }
    autoscale_ = on;
    update();
}

void PlotWidget::FollowNewest() {
    following_ = true;
    UpdateFollowedView();
    update();
}

void PlotWidget::SetView(double from, double to) {
    if (!(to > from)) {
        return;
    }
    from_ = from;
    to_ = to;
    following_ = false;
    update();
}

void PlotWidget::UpdateFollowedView() {
    double first = 0;
    double newest = 0;
    for (const PlotSeries& series : store_.series()) {
        if (series.size() > 0) {
            first = first == 0 ? series.Seconds(0) : std::min(first, series.Seconds(0));
            newest = std::max(newest, series.Seconds(series.size() - 1));
        }
    }
    if (newest == 0) {
        return;
    }
    // A strip chart: the points fill the view from its left edge until they span it, then the
    // newest stays a little left of the right edge.
    from_ = std::max(first - span_ * 0.01, newest + span_ * 0.02 - span_);
    to_ = from_ + span_;
}

void PlotWidget::DataChanged() {
    if (!refresh_->isActive()) {
        refresh_->start();
    }
}

void PlotWidget::Refresh() {
    if (paused_) {
        return;
    }
    if (following_) {
        UpdateFollowedView();
        update();
        return;
    }
    update(); // the new points may be in the view
}

std::vector<PlotWidget::Lane> PlotWidget::Lanes() const {
    std::vector<Lane> lanes;
    const auto& all = store_.series();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (SeriesShown(i) && all[i].size() > 0) {
            lanes.push_back({i, {}, 0, 1});
        }
    }
    const QRect area = PlotArea();
    const int count = static_cast<int>(lanes.size());
    if (count == 0) {
        return lanes;
    }
    const int height = (area.height() - kLaneGap * (count - 1)) / count;
    for (int i = 0; i < count; ++i) {
        Lane& lane = lanes[static_cast<std::size_t>(i)];
        lane.area = QRect(area.left(), area.top() + i * (height + kLaneGap), area.width(), height);
        float low = 0;
        float high = 1;
        if (!autoscale_ && lane.series < fixedRanges_.size() &&
            fixedRanges_[lane.series].second > fixedRanges_[lane.series].first) {
            std::tie(low, high) = fixedRanges_[lane.series];
        } else if (ValueRange(all[lane.series], from_, to_, low, high)) {
            const float pad =
                high > low ? (high - low) * 0.08f : std::max(std::fabs(high) * 0.05f, 0.5f);
            low -= pad;
            high += pad;
        }
        lane.low = low;
        lane.high = high;
    }
    return lanes;
}

double PlotWidget::TimeAt(int x) const {
    const QRect area = PlotArea();
    return from_ + (to_ - from_) * (x - area.left()) / std::max(area.width(), 1);
}

void PlotWidget::DrawTimeAxis(QPainter& painter, const QRect& area) const {
    const double span = to_ - from_;
    const double step = TickStep(span, std::max(area.width() / 110, 2));
    painter.setPen(QColor(0x60, 0x60, 0x60));
    for (double t = std::ceil(from_ / step) * step; t <= to_; t += step) {
        const int x = area.left() + ColumnOf(t, from_, to_, area.width());
        painter.drawLine(x, area.bottom() + 1, x, area.bottom() + 4);
        const auto ms = static_cast<std::int64_t>(std::llround(t * 1000));
        // Local time; the milliseconds only where the ticks are closer than a second.
        QString label = QString::fromStdString(LocalTimeText(ms)).mid(11);
        label = step < 1.0 ? label : label.left(8);
        painter.drawText(QRect(x - 60, area.bottom() + 4, 120, kBottomMargin - 4),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
}

QStringList PlotWidget::ReadoutLines() const {
    return ReadoutLines(Lanes());
}

QStringList PlotWidget::ReadoutLines(const std::vector<Lane>& lanes) const {
    const QRect area = PlotArea();
    QStringList lines;
    if (lanes.empty() || cursorX_ < area.left() || cursorX_ > area.right()) {
        return lines;
    }
    // Each lane's point nearest the pointer; the time said is that of the first lane's.
    const double t = TimeAt(cursorX_);
    const auto& all = store_.series();
    for (const Lane& lane : lanes) {
        const PlotSeries& series = all[lane.series];
        std::size_t i = series.FirstAtOrAfter(t);
        if (i == series.size() || (i > 0 && t - series.Seconds(i - 1) < series.Seconds(i) - t)) {
            i = i > 0 ? i - 1 : i;
        }
        if (i >= series.size()) {
            continue;
        }
        if (lines.isEmpty()) {
            lines << QString::fromStdString(
                LocalTimeText(static_cast<std::int64_t>(std::llround(series.Seconds(i) * 1000))));
        }
        lines << QString::fromStdString(series.name) + QStringLiteral(" = ") +
                     ValueText(series.values[i]);
    }
    return lines;
}

void PlotWidget::DrawReadout(QPainter& painter, const std::vector<Lane>& lanes) const {
    const QStringList lines = ReadoutLines(lanes);
    if (lines.isEmpty()) {
        return;
    }
    const QRect area = PlotArea();
    painter.setPen(QPen(QColor(0, 0, 0, 110), 1, Qt::DashLine));
    painter.drawLine(cursorX_, area.top(), cursorX_, area.bottom());
    const QFontMetrics metrics = painter.fontMetrics();
    int width = 0;
    for (const QString& line : lines) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    QRect box(cursorX_ + 8, area.top() + 4, width + 12,
              metrics.height() * static_cast<int>(lines.size()) + 8);
    if (box.right() > area.right()) {
        box.moveRight(cursorX_ - 8);
    }
    painter.setPen(QColor(0x90, 0x90, 0x90));
    painter.setBrush(QColor(255, 255, 240, 235));
    painter.drawRect(box);
    painter.setPen(Qt::black);
    painter.drawText(box.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop,
                     lines.join(QLatin1Char('\n')));
    painter.setBrush(Qt::NoBrush);
}

void PlotWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect area = PlotArea();
    painter.fillRect(area, Qt::white);
    const std::vector<Lane> lanes = Lanes();
    if (lanes.empty()) {
        painter.setPen(QColor(0x80, 0x80, 0x80));
        painter.drawText(area, Qt::AlignCenter,
                         tr("No values yet: the round trip and the numbers of the replies are "
                            "plotted as exchanges come"));
        return;
    }
    const auto& all = store_.series();
    for (const Lane& lane : lanes) {
        // Grid and value labels.
        const double step = TickStep(static_cast<double>(lane.high) - lane.low,
                                     std::max(lane.area.height() / 24, 2));
        painter.setPen(QColor(0xec, 0xec, 0xec));
        for (double v = std::ceil(lane.low / step) * step; v <= lane.high; v += step) {
            const int y = PixelRowOf(static_cast<float>(v), lane.low, lane.high, lane.area);
            painter.setPen(QColor(0xec, 0xec, 0xec));
            painter.drawLine(lane.area.left(), y, lane.area.right(), y);
            painter.setPen(QColor(0x60, 0x60, 0x60));
            painter.drawText(QRect(0, y - 8, kLeftMargin - 6, 16),
                             Qt::AlignRight | Qt::AlignVCenter,
                             ValueText(std::abs(v) < step * 1e-6 ? 0.0 : v));
        }
        painter.setPen(QColor(0xb0, 0xb0, 0xb0));
        painter.drawRect(lane.area.adjusted(0, 0, -1, -1));
        painter.setClipRect(lane.area);
        painter.setPen(QPen(SeriesColour(lane.series), 1));
        DrawDecimatedSeries(painter, lane.area, all[lane.series], from_, to_, lane.low, lane.high);
        painter.setClipping(false);
        painter.setPen(SeriesColour(lane.series));
        painter.drawText(lane.area.adjusted(6, 2, -6, -2), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromStdString(all[lane.series].name));
    }
    DrawTimeAxis(painter, area);
    if (paused_ || !following_) {
        painter.setPen(QColor(0xa0, 0x40, 0x00));
        painter.drawText(area.adjusted(0, 2, -6, 0), Qt::AlignRight | Qt::AlignTop,
                         paused_ ? tr("paused") : tr("not following: double-click follows"));
    }
    DrawReadout(painter, lanes);
}

void PlotWidget::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        return;
    }
    const double factor = std::pow(0.8, steps);
    const double span = std::clamp((to_ - from_) * factor, 0.01, 86400.0 * 365);
    if (following_) {
        span_ = span;
        UpdateFollowedView();
    } else {
        const double anchor = TimeAt(static_cast<int>(event->position().x()));
        const double share = (anchor - from_) / (to_ - from_);
        from_ = anchor - span * share;
        to_ = from_ + span;
    }
    update();
    event->accept();
}

void PlotWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragX_ = static_cast<int>(event->position().x());
        dragFrom_ = from_;
        dragTo_ = to_;
    }
}

void PlotWidget::mouseMoveEvent(QMouseEvent* event) {
    cursorX_ = static_cast<int>(event->position().x());
    if (dragX_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        const double shift =
            (dragTo_ - dragFrom_) * (cursorX_ - dragX_) / std::max(PlotArea().width(), 1);
        if (shift != 0) {
            following_ = false;
            from_ = dragFrom_ - shift;
            to_ = dragTo_ - shift;
        }
    }
    update();
}

void PlotWidget::mouseReleaseEvent(QMouseEvent*) {
    dragX_ = -1;
}

void PlotWidget::mouseDoubleClickEvent(QMouseEvent*) {
    FollowNewest();
}

void PlotWidget::leaveEvent(QEvent*) {
    cursorX_ = -1;
    update();
}

std::string PlotWidget::ViewCsv() const {
    const auto& all = store_.series();
    std::vector<std::size_t> shown;
    std::string csv = "time";
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (SeriesShown(i)) {
            shown.push_back(i);
            csv += "," + all[i].name;
        }
    }
    csv += "\n";
    // The series' points merged by time: the values of one exchange share a row.
    std::vector<std::size_t> next(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        next[k] = all[shown[k]].FirstAtOrAfter(from_);
    }
    for (;;) {
        double earliest = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const PlotSeries& series = all[shown[k]];
            if (next[k] < series.size() && series.Seconds(next[k]) <= to_) {
                earliest = std::min(earliest, series.Seconds(next[k]));
            }
        }
        if (std::isinf(earliest)) {
            break;
        }
        csv += LocalTimeText(static_cast<std::int64_t>(std::llround(earliest * 1000)));
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const PlotSeries& series = all[shown[k]];
            csv += ",";
            if (next[k] < series.size() && series.Seconds(next[k]) == earliest) {
                // The values are kept as floats: seven digits are all they hold.
                char value[32];
                std::snprintf(value, sizeof value, "%.7g",
                              static_cast<double>(series.values[next[k]]));
                csv += value;
                ++next[k];
            }
        }
        csv += "\n";
    }
    return csv;
}

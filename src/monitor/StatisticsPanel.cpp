/*
 * Turns a StatisticsSummary into text in a label and paints its histogram in the strip below. Show
 * keeps the summary, rebuilds the text and asks for a repaint; paintEvent later draws from the
 * kept summary, so text and bars belong to the same rows. The layout's bottom margin and the
 * painted area both derive from kHistogramHeight, which keeps the label clear of the bars.
 */
#include "monitor/StatisticsPanel.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString Ms(std::int64_t us) {
    return QString::number(static_cast<double>(us) / 1000.0, 'f', 3);
}

constexpr int kHistogramHeight = 90;

} // namespace

StatisticsPanel::StatisticsPanel(QWidget* parent) : QWidget(parent), figures_(new QLabel(this)) {
    setObjectName(QStringLiteral("statistics"));
    figures_->setObjectName(QStringLiteral("statisticsFigures"));
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    figures_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, kHistogramHeight + 8);
    layout->addWidget(figures_);
    layout->addStretch(1);
    setMinimumWidth(260);
    // Fills the label before the first real summary comes, so Text() has its full form from the
    // start.
    Show({}, 0, tr("no rows"));
}

void StatisticsPanel::Show(const StatisticsSummary& summary, int malformed, const QString& scope) {
    summary_ = summary;
    QString text = tr("Statistics of %1").arg(scope) + QStringLiteral("\n");
    text += tr("exchanges %1   ok %2\ntime-outs %3   errors %4")
                .arg(summary.count)
                .arg(summary.ok)
                .arg(summary.timeouts)
                .arg(summary.errors);
    if (summary.expectationsFailed > 0) {
        text += tr("\nnot as expected %1").arg(summary.expectationsFailed);
    }
    if (malformed > 0) {
        text += tr("\nmalformed lines %1").arg(malformed);
    }
    if (summary.replies == 0) {
        text += tr("\nround trip: no replies");
    } else {
        // The count takes %1, the lowest place left, so the five times given together fill %2 to
        // %6 in order.
        text += tr("\nround trip (ms, %1 replies)\nmin %2   median %3\np95 %4   p99 %5\nmax %6")
                    .arg(summary.replies)
                    .arg(Ms(summary.minUs), Ms(summary.medianUs), Ms(summary.p95Us),
                         Ms(summary.p99Us), Ms(summary.maxUs));
    }
    figures_->setText(text);
    // setText only refreshes the label; the bars are painted by the panel itself and need their
    // own repaint.
    update();
}

QString StatisticsPanel::Text() const {
    return figures_->text();
}

void StatisticsPanel::paintEvent(QPaintEvent*) {
    // Without bars the width below would be divided by zero.
    if (summary_.replies == 0 || summary_.bars == 0) {
        return;
    }
    QPainter painter(this);
    const QRect area(8, height() - kHistogramHeight - 4, width() - 16, kHistogramHeight - 16);
    const std::size_t most =
        *std::max_element(summary_.histogram.begin(), summary_.histogram.begin() + summary_.bars);
    const int bars = summary_.bars;
    // Whole pixels: at the minimum width of 260 the area is 244 wide, so ten bars get 24 each and
    // 4 pixels stay free at the right.
    const int barWidth = std::max(area.width() / bars, 1);
    for (int bar = 0; bar < bars; ++bar) {
        const std::size_t count = summary_.histogram[static_cast<std::size_t>(bar)];
        // Scaled to the tallest bar, multiplying first to keep the precision: with an area 74
        // high, a count of 5 where the most is 10 gives 37.
        const int height =
            most == 0 ? 0
                      : static_cast<int>(count * static_cast<std::size_t>(area.height()) / most);
        const QRect box(area.left() + bar * barWidth + 1, area.bottom() - height, barWidth - 2,
                        height);
        painter.fillRect(box, QColor(0x1f, 0x77, 0xb4));
    }
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawLine(area.left(), area.bottom() + 1, area.right(), area.bottom() + 1);
    painter.drawText(QRect(area.left(), area.bottom() + 2, area.width(), 14), Qt::AlignLeft,
                     Ms(summary_.edgesUs[0]) + QStringLiteral(" ms"));
    // The right label is the upper edge of the last bar in use, so with a single bar it is edge 1
    // and not the end of the array.
    painter.drawText(QRect(area.left(), area.bottom() + 2, area.width(), 14), Qt::AlignRight,
                     Ms(summary_.edgesUs[static_cast<std::size_t>(bars)]) + QStringLiteral(" ms"));
}

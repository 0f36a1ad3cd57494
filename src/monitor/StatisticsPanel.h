// The live round-trip statistics of the rows shown: the counts, min / median / p95 / p99 / max
// and the histogram, with vexal-send --stats' bars.
#pragma once

#include "monitor/core/LiveStatistics.h"

#include <QWidget>

class QLabel;

class StatisticsPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsPanel(QWidget* parent = nullptr);
    // scope: "all 1234 rows" or "the 12 rows shown of 1234".
    void Show(const StatisticsSummary& summary, int malformed, const QString& scope);
    QString Text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* figures_;
    StatisticsSummary summary_;
};

// The live plot: every series of the store in a lane of its own (a shared time axis, each lane
// its own value axis), drawn from the min/max columns of the points in view. Follows the newest
// exchange unless paused, zoomed into the past or panned; wheel zooms the time around the
// pointer, dragging pans, a double click goes back to following; the pointer shows a readout
// of the time and of each series' value there.
#pragma once

#include "monitor/core/ExchangeStore.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <vector>

class PlotWidget : public QWidget {
    Q_OBJECT
public:
    explicit PlotWidget(ExchangeStore& store, QWidget* parent = nullptr);

    // New points came: redraw when they can be seen, at most kRefreshMs apart (a 100 Hz poll
    // redraws 30 times a second, not 100).
    void DataChanged();
    static constexpr int kRefreshMs = 33;
    void SetPaused(bool paused);
    bool paused() const { return paused_; }
    void SetAutoscale(bool on);
    bool following() const { return following_; }
    void FollowNewest();
    // The time span in view (seconds).
    double from() const { return from_; }
    double to() const { return to_; }
    void SetView(double from, double to);
    void SetSeriesShown(std::size_t series, bool shown);
    bool SeriesShown(std::size_t series) const;

    // What the readout at the pointer says: the time there, then each lane's series with its
    // value nearest that time; empty while the pointer is not over the plot.
    QStringList ReadoutLines() const;

    // The points in view as CSV: a time column and one column per series shown.
    std::string ViewCsv() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Lane {
        std::size_t series;
        QRect area;
        float low;
        float high;
    };
    std::vector<Lane> Lanes() const;
    QRect PlotArea() const;
    void UpdateFollowedView();
    double TimeAt(int x) const;
    void DrawTimeAxis(QPainter& painter, const QRect& area) const;
    QStringList ReadoutLines(const std::vector<Lane>& lanes) const;
    void DrawReadout(QPainter& painter, const std::vector<Lane>& lanes) const;

    void Refresh();

    ExchangeStore& store_;
    QTimer* refresh_;
    std::vector<bool> hidden_;
    double from_ = 0;
    double to_ = 60;
    double span_ = 60; // the span followed
    bool following_ = true;
    bool paused_ = false;
    bool autoscale_ = true;
    std::vector<std::pair<float, float>> fixedRanges_; // per series, when autoscale is off
    int cursorX_ = -1;
    int dragX_ = -1;
    double dragFrom_ = 0;
    double dragTo_ = 0;
};

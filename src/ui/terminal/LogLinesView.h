// Draws the 32 log lines of the terminal screen in one widget beneath them. The line controls
// keep their texts, fonts, colours and places (what the window shows and the tests read), but
// are not shown: each is drawn here, into its own rectangle, exactly as a plain text label draws
// itself over the window's background. A scroll by one line moves the pixels already drawn and
// draws only the lines at the two ends (the one that came into view and the one whose
// neighbour left), instead of drawing the whole log again.
#pragma once

#include <QColor>
#include <QLabel>
#include <QRect>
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
    // Shows the texts the line controls hold now: a shift by one line scrolls, other changes
    // redraw the lines that changed.
    void FollowLines();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect LineRect(int i) const;
    void UpdateLine(int i);

    std::array<QLabel*, kLines> lines_;
    std::array<QString, kLines> shown_;
    QColor background_;
    int pitch_ = 0;
};

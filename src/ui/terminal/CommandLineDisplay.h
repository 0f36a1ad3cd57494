// The command line display of the terminal screen: one line of 8-bit text in the terminal font,
// drawn from the top left corner in the palette's text colour over the window's background, as
// a plain text label draws it (the window sets font and palette as for its text labels). A new
// text repaints only the part of the line that changed, so a blink of the cursor mark, which
// swaps one character for the mark, redraws one character cell. Transparent by default; with
// Qt::WA_OpaquePaintEvent it fills what it draws in the palette's window colour itself.
#pragma once

#include <QRect>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class QEvent;
class QPaintEvent;

class CommandLineDisplay : public QWidget {
    Q_OBJECT

public:
    explicit CommandLineDisplay(QWidget* parent);

    const QString& text() const { return text_; }

    // Shows text. With paintNow the changed part is painted before the call returns (for callers
    // that hold the event loop); otherwise it is painted with the next round of the loop.
    void ShowText(const QString& text, bool paintNow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where each character of line begins, and where the last one ends (size + 1 values), as
    // drawing lays the line out in the widget's font; its first kept characters are those of the
    // line shown now.
    std::vector<qreal> CharacterEdges(const QString& line, qsizetype kept) const;
    // How many characters line shares with the start of the line shown now.
    qsizetype CommonPrefix(const QString& line) const;
    // The pixels beyond its cell that a character's ink may take.
    int InkMargin() const;
    // part of the line laid out in the widget's font, from a few kept.
    const QStaticText& LaidOut(const QString& part);
    // The part of the display that differs between the line shown now and `after`, whose edges
    // are given: the cells of the characters that differ, with the rest of the line when the
    // characters behind them moved; empty when both are the same.
    QRect ChangedArea(const QString& after, const std::vector<qreal>& afterEdges) const;

    QString text_;
    std::vector<qreal> edges_{0.0};
    int inkMargin_ = 1;
    struct LaidOutPart {
        QStaticText text;
        unsigned long long used = 0; // 0: empty
    };
    std::array<LaidOutPart, 4> laidOut_{};
    unsigned long long uses_ = 0;
};

// The command line display of the terminal screen: one line of 8-bit text in the terminal font,
// drawn from the top left corner in the palette's text colour over the window's background, as
// a plain text label draws it (the window sets font and palette as for its text labels). A new
// text repaints only the part of the line that changed, so a blink of the cursor mark, which
// swaps one character for the mark, redraws one character cell. Transparent by default; with
// Qt::WA_OpaquePaintEvent it fills what it draws in the palette's window colour itself.
//
// Opaque and drawn through an X server, a line that goes back and forth between two texts (the
// blink) keeps that cell in both states in the server once it has gone back once; each later
// change between the two is a copy the server makes, not a repaint. Any other change of the line
// or of how it is drawn lets them go.
#pragma once

#include <QRect>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class XcbCellCopy;

class QEvent;
class QPaintEvent;
class QPainter;
class QResizeEvent;

class CommandLineDisplay : public QWidget {
    Q_OBJECT

public:
    explicit CommandLineDisplay(QWidget* parent);
    ~CommandLineDisplay() override;

    const QString& text() const { return text_; }

    // Shows text. With paintNow the changed part is painted before the call returns (for callers
    // that hold the event loop); otherwise it is painted with the next round of the loop.
    void ShowText(const QString& text, bool paintNow);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Paints the part of line (with its edges) that reaches area.
    void PaintLine(QPainter& painter, const QRect& area, const QString& line,
                   const std::vector<qreal>& edges);
    // The state of the kept cell that shows text, when the line goes from the other kept text
    // to it; -1 otherwise.
    int KeptState(const QString& text) const;
    // Shows text by a copy of the kept cell; false when that is not the change or not sound now.
    bool ShowKeptCell(const QString& text);
    // After the line went from before to text_ (changing `changed`): keeps the cell in both
    // states when the line went back to the text before it, and lets a kept cell go when the
    // change was another; true when the new state was shown so.
    bool KeepCell(const QString& before, const std::vector<qreal>& beforeEdges,
                  const QRect& changed);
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
    // The text shown before text_, and the two texts whose cell is kept (state 0 and 1).
    QString previous_;
    std::array<QString, 2> cellTexts_;
    std::array<std::vector<qreal>, 2> cellEdges_;
    std::unique_ptr<XcbCellCopy> cells_;
};

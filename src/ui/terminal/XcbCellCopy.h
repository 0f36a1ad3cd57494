// One cell of a widget in a few states, kept as pixmaps in the X server, so that showing another
// state is one copy the server makes (and a copy of the cell's pixels into the window's backing
// store, which Qt shows again on an expose) instead of a repaint through Qt's paint cycle. Only
// on the xcb platform, for a window of 24 or 32 bits a pixel in the common byte order, at a device
// pixel ratio of 1; anything else keeps nothing and the caller repaints.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QPainter;
struct xcb_connection_t;

class XcbCellCopy {
public:
    static constexpr int kStates = 2;

    XcbCellCopy() = default;
    XcbCellCopy(const XcbCellCopy&) = delete;
    XcbCellCopy& operator=(const XcbCellCopy&) = delete;
    ~XcbCellCopy();

    // True when the program draws through an X server (the xcb platform).
    static bool Available();

    // Keeps the states of cell (in widget's coordinates), each painted by paint(painter, state)
    // with the painter's origin at the widget's origin, in place of any kept before. The widget
    // must paint the whole of the cell itself (opaque). False, keeping nothing, when the window
    // or the server cannot take them.
    bool Load(QWidget* widget, const QRect& cell,
              const std::function<void(QPainter& painter, int state)>& paint);
    // Shows state in the window and in its backing store. False, drawing nothing, when that would
    // not be sound now: nothing kept, the widget gone, moved out of its window or resized so that
    // the cell leaves it, partly covered or hidden, its window not exposed or recreated, another
    // device pixel ratio, a backing store of another kind.
    bool Show(int state);
    void Drop();
    bool Loaded() const { return pixmaps_[0] != 0; }
    const QRect& Cell() const { return cell_; }

private:
    QPointer<QWidget> widget_;
    QRect cell_;
    std::array<QImage, kStates> images_;
    std::array<std::uint32_t, kStates> pixmaps_{};
    std::uint32_t gc_ = 0;
    std::uint32_t window_ = 0;
    std::uint32_t refused_ = 0; // the window last found unable to take the cells
    xcb_connection_t* connection_ = nullptr;
};

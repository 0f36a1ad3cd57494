// The floor of a blinking cursor for any Qt program on this machine: a shown window, a 300 ms
// timer (the terminal screen's blink period) and, at each wake, the cheapest drawing a blink
// can have: one copy of a 9x20 cell the X server already holds, then a flush. Vexal's
// terminal screen blinks the same way (XcbCellCopy), so its idle cost above this program's is
// its own. Run by bench/idle/measure_idle.sh as the scenario qt-blink-floor; runs until killed.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Blink floor");
    window.resize(200, 100);
    window.show();
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) {
        return 1;
    }
    xcb_connection_t* connection = x11->connection();
    const auto target = static_cast<xcb_window_t>(window.winId());
    const uint32_t noExposures = 0;
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, target, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    std::array<xcb_pixmap_t, 2> cells{};
    for (xcb_pixmap_t& cell : cells) {
        cell = xcb_generate_id(connection);
        xcb_create_pixmap(connection, 24, cell, target, 9, 20);
    }
    unsigned blinks = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        xcb_copy_area(connection, cells[blinks++ & 1], target, gc, 0, 0, 30, 10, 9, 20);
        xcb_flush(connection);
    });
    timer.start(300);
    return app.exec();
}

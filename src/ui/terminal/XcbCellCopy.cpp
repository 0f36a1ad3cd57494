#include "ui/terminal/XcbCellCopy.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QWindow>
#include <QtEndian>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* Connection() {
    // No application (a cell dropped after it ended): no connection either.
    if (qApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// True when the request was carried out.
bool Done(xcb_connection_t* connection, xcb_void_cookie_t cookie) {
    const Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    return error == nullptr;
}

const xcb_visualtype_t* FindVisual(const xcb_setup_t* setup, xcb_visualid_t id) {
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem != 0; xcb_screen_next(&screen)) {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem != 0;
             xcb_depth_next(&depth)) {
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem != 0;
                 xcb_visualtype_next(&visual)) {
                if (visual.data->visual_id == id) {
                    return visual.data;
                }
            }
        }
    }
    return nullptr;
}

// The depth of window when it takes the bytes of a 32-bit image as they are: 32 bits a pixel in
// the host's (little-endian) order, red, green and blue in the usual bytes, as Qt's own backing
// store sends them; 0 for any other window.
std::uint8_t WordDepth(xcb_connection_t* connection, xcb_window_t window) {
    if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) {
        return 0;
    }
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    if (!geometry || !attributes || (geometry->depth != 24 && geometry->depth != 32)) {
        return 0;
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_visualtype_t* visual = FindVisual(setup, attributes->visual);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || visual == nullptr ||
        visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        return 0;
    }
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem != 0;
         xcb_format_next(&format)) {
        if (format.data->depth == geometry->depth) {
            return format.data->bits_per_pixel == 32 && format.data->scanline_pad == 32
                       ? geometry->depth
                       : 0;
        }
    }
    return 0;
}

// The image the widget's window is painted into, when it is one of 32 bits a pixel.
QImage* BackingImage(QWidget* widget) {
    QBackingStore* store = widget->backingStore();
    QPaintDevice* device = store != nullptr ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device);
    switch (image->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return nullptr;
    }
}

} // namespace

XcbCellCopy::~XcbCellCopy() {
    Drop();
}

bool XcbCellCopy::Available() {
    return Connection() != nullptr;
}

void XcbCellCopy::Drop() {
    // The connection goes with the application: nothing is left to free once it has gone.
    if (connection_ != nullptr && connection_ == Connection()) {
        for (std::uint32_t pixmap : pixmaps_) {
            if (pixmap != 0) {
                xcb_free_pixmap(connection_, pixmap);
            }
        }
        if (gc_ != 0) {
            xcb_free_gc(connection_, gc_);
        }
    }
    pixmaps_ = {};
    gc_ = 0;
    window_ = 0;
    connection_ = nullptr;
    images_ = {};
    widget_ = nullptr;
    cell_ = QRect();
}

bool XcbCellCopy::Load(QWidget* widget, const QRect& cell,
                       const std::function<void(QPainter& painter, int state)>& paint) {
    Drop();
    xcb_connection_t* connection = Connection();
    const QWindow* window = widget->window()->windowHandle();
    if (connection == nullptr || window == nullptr || cell.isEmpty() ||
        !widget->rect().contains(cell)) {
        return false;
    }
    const auto windowId = static_cast<xcb_window_t>(window->winId());
    // A window that cannot take the cells is asked once, not at every blink.
    if (windowId == refused_ || window->devicePixelRatio() != 1.0) {
        return false;
    }
    // The cell is painted as the backing store is, and its bytes go to the server as Qt sends
    // those of the backing store.
    const QImage* backing = BackingImage(widget);
    const std::uint8_t depth = WordDepth(connection, windowId);
    if (backing == nullptr || depth == 0) {
        refused_ = windowId;
        return false;
    }
    const QImage::Format format = backing->format();
    // Each state goes to the server in one request.
    const auto bytes = static_cast<std::uint64_t>(cell.width()) * cell.height() * 4;
    if (bytes + sizeof(xcb_put_image_request_t) >
        static_cast<std::uint64_t>(xcb_get_maximum_request_length(connection)) * 4) {
        return false;
    }
    connection_ = connection;
    window_ = windowId;
    widget_ = widget;
    cell_ = cell;
    const std::uint32_t noExposures = 0;
    gc_ = xcb_generate_id(connection);
    bool done = Done(connection, xcb_create_gc_checked(connection, gc_, window_,
                                                       XCB_GC_GRAPHICS_EXPOSURES, &noExposures));
    if (!done) {
        gc_ = 0;
    }
    for (int state = 0; state < kStates && done; ++state) {
        QImage& image = images_[static_cast<size_t>(state)];
        image = QImage(cell.size(), format);
        {
            QPainter painter(&image);
            painter.translate(-cell.topLeft());
            paint(painter, state);
        }
        std::uint32_t& pixmap = pixmaps_[static_cast<size_t>(state)];
        pixmap = xcb_generate_id(connection);
        if (!Done(connection,
                  xcb_create_pixmap_checked(connection, depth, pixmap, window_,
                                            static_cast<std::uint16_t>(cell.width()),
                                            static_cast<std::uint16_t>(cell.height())))) {
            pixmap = 0;
            done = false;
            break;
        }
        done = Done(connection,
                    xcb_put_image_checked(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc_,
                                          static_cast<std::uint16_t>(cell.width()),
                                          static_cast<std::uint16_t>(cell.height()), 0, 0, 0, depth,
                                          static_cast<std::uint32_t>(image.sizeInBytes()),
                                          image.constBits()));
    }
    if (!done) {
        Drop();
    }
    return done;
}

bool XcbCellCopy::Show(int state) {
    QWidget* widget = widget_.data();
    // The connection lasts as long as the application, and so as long as the widget.
    if (!Loaded() || widget == nullptr || state < 0 || state >= kStates) {
        return false;
    }
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    QBackingStore* store = widget->backingStore();
    if (window == nullptr || store == nullptr || !window->isExposed() ||
        window->winId() != window_ || window->devicePixelRatio() != 1.0 || !widget->isVisible() ||
        !widget->rect().contains(cell_) ||
        !QRegion(cell_).subtracted(widget->visibleRegion()).isEmpty()) {
        return false;
    }
    const QImage& image = images_[static_cast<size_t>(state)];
    const QRect target(widget->mapTo(top, cell_.topLeft()), cell_.size());
    // The backing store gets the same pixels, marked as painted, so that whatever Qt shows of it
    // later (an expose) shows the state drawn now.
    store->beginPaint(QRegion(target));
    QImage* backing = BackingImage(widget);
    const bool sound = backing != nullptr && backing->format() == image.format() &&
                       backing->rect().contains(target);
    if (sound) {
        const auto rowBytes = static_cast<size_t>(image.bytesPerLine());
        for (int y = 0; y < image.height(); ++y) {
            std::memcpy(backing->scanLine(target.top() + y) + target.left() * 4,
                        image.constScanLine(y), rowBytes);
        }
    }
    store->endPaint();
    if (!sound) {
        return false;
    }
    xcb_copy_area(connection_, pixmaps_[static_cast<size_t>(state)], window_, gc_, 0, 0,
                  static_cast<std::int16_t>(target.x()), static_cast<std::int16_t>(target.y()),
                  static_cast<std::uint16_t>(target.width()),
                  static_cast<std::uint16_t>(target.height()));
    xcb_flush(connection_);
    return true;
}

#include "frame_extents.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef TALVENOR_HAVE_XCB
#include <chrono>
#include <thread>

#include <xcb/xcb.h>
#endif

namespace talvenor {

#ifdef TALVENOR_HAVE_XCB
namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// The 32-bit values of a CARDINAL or ATOM property; empty when it is not set.
QList<quint32> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                        xcb_atom_t type) {
    QList<quint32> values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        values = QList<quint32>(data, data + count);
    }
    free(reply);
    return values;
}

} // namespace

QMargins requestFrameExtents(QWidget* window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return {};
    }
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(window->winId()); // creates it, unmapped
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
    if (!property(c, root, internAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM).contains(request)) {
        return {};
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    // The window manager answers at once by setting the property; do not wait long for one
    // that never does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    do {
        const QList<quint32> v = property(c, id, extents, XCB_ATOM_CARDINAL);
        if (v.size() == 4) {
            return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])); // left right top bottom
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

#else

QMargins requestFrameExtents(QWidget*) {
    return {};
}

#endif

} // namespace talvenor

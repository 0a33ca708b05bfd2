/*
 * Talks to an X11 window manager, over Qt's own xcb connection, about the frame around a window.
 * requestFrameExtents sends its message and returns without waiting for the answer, which
 * isFrameExtentsChange recognises among the native events and frameExtents then reads from the
 * window's property. askForFixedFrame goes the other way and writes hints onto the window. With no
 * X11 connection, or built without XCB, they do nothing or report no frame.
 */
#include "ui/frame_extents.h"

#include "talvenor_config.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>

#if TALVENOR_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace talvenor {

#if TALVENOR_HAVE_XCB
namespace {

xcb_connection_t* x11Connection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    // The 0 makes the server create the atom if it doesn't exist yet. Waiting for the reply is a
    // round trip, and the reply is the caller's to free.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

xcb_atom_t frameExtentsAtom(xcb_connection_t* c) {
    // Asked for once and kept: an atom holds its value as long as the server runs, and event
    // filtering compares against it repeatedly.
    static const xcb_atom_t atom = internAtom(c, "_NET_FRAME_EXTENTS");
    return atom;
}

// The 32-bit values of a CARDINAL or ATOM property; empty when it is not set.
QList<quint32> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                        xcb_atom_t type) {
    QList<quint32> values;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr);
    // An unset property comes back with format 0, so the list stays empty.
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        values = QList<quint32>(data, data + count);
    }
    free(reply);
    return values;
}

xcb_window_t rootOf(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

} // namespace

void requestFrameExtents(QWidget* window) {
    xcb_connection_t* c = x11Connection();
    if (c == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = rootOf(c);
    const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    // The window manager lists on the root what it supports; if the request isn't there, no
    // message is sent.
    if (!property(c, root, internAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM).contains(request)) {
        return;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = request;
    // Sent to the root with the substructure masks, which is where a window manager listens;
    // event.window says which window is meant.
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    // xcb buffers its output and no reply is awaited here, so the message could otherwise sit
    // unsent.
    xcb_flush(c);
}

std::optional<QMargins> frameExtents(QWidget* window) {
    xcb_connection_t* c = x11Connection();
    if (c == nullptr) {
        return std::nullopt;
    }
    const QList<quint32> v = property(c, static_cast<xcb_window_t>(window->winId()),
                                      frameExtentsAtom(c), XCB_ATOM_CARDINAL);
    if (v.size() != 4) {
        return std::nullopt;
    }
    // QMargins takes left, top, right, bottom: the values 1, 2, 30, 4 become QMargins(1, 30, 2,
    // 4).
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])); // left right top bottom
}

bool isFrameExtentsChange(QWidget* window, const QByteArray& eventType, void* message) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks an event sent by another client, so it is masked off before the type
    // is compared.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
        return false;
    }
    const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
    xcb_connection_t* c = x11Connection();
    return c != nullptr && change->window == static_cast<xcb_window_t>(window->winId()) &&
           change->atom == frameExtentsAtom(c);
}

// Motif's window manager hints, which most window managers read: what the frame offers.
void askForFixedFrame(QWidget* window) {
    xcb_connection_t* c = x11Connection();
    if (c == nullptr) {
        return;
    }
    // The first pair says which fields of the hints count, the other two fill those fields: the
    // array comes to 3, 36, 26, 0, 0.
    enum : quint32 { functionsGiven = 1U << 0, decorationsGiven = 1U << 1 };
    enum : quint32 { moveFunction = 1U << 2, closeFunction = 1U << 5 };
    enum : quint32 {
        borderDecoration = 1U << 1,
        titleDecoration = 1U << 3,
        menuDecoration = 1U << 4
    };
    // flags, functions, decorations, input mode, status: no resize, minimise or maximise
    const quint32 hints[5] = {functionsGiven | decorationsGiven, moveFunction | closeFunction,
                              borderDecoration | titleDecoration | menuDecoration, 0, 0};
    const xcb_atom_t motif = internAtom(c, "_MOTIF_WM_HINTS");
    // The atom serves as both the property's name and its type.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), motif,
                        motif, 32, 5, hints);
    xcb_flush(c);
}

#else

void requestFrameExtents(QWidget*) {}

// The same answer as before a window manager has replied, so callers need no separate case.
std::optional<QMargins> frameExtents(QWidget*) {
    return std::nullopt;
}

bool isFrameExtentsChange(QWidget*, const QByteArray&, void*) {
    return false;
}

void askForFixedFrame(QWidget*) {}

#endif

} // namespace talvenor

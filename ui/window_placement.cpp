#include "ui/window_placement.h"

#include "ui/frame_extents.h"
#include "ui/layout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace talvenor {

namespace {

// Posted when the frame changed, so that the window is centred again once Qt knows of it.
const QEvent::Type recentreEvent = QEvent::Type(QEvent::registerEventType());

// A frame that comes later than this after centring is the user's business, not the start's.
constexpr auto settling = std::chrono::seconds(10);

QMargins logicalMargins(QMargins device, double ratio) {
    return {qRound(device.left() / ratio), qRound(device.top() / ratio),
            qRound(device.right() / ratio), qRound(device.bottom() / ratio)};
}

} // namespace

bool platformPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QPoint centredTopLeft(const QRect& screen, QSize outer) {
    constexpr int twips = layout::twipsPerPixel;
    const float left = (float(screen.width()) * twips - float(outer.width()) * twips) / 2;
    const float top = (float(screen.height()) * twips - float(outer.height()) * twips) / 2;
    return {screen.left() + qRound(left / twips), screen.top() + qRound(top / twips)};
}

void WindowPlacement::centreOnScreen() {
    if (platformPlacesWindows()) {
        return;
    }
    window_.winId(); // the native window, unmapped, so that Qt tells what it knows of the frame
    // The window manager answers when it gets to it: the window is centred with what is
    // known now, and again when the frame arrives (see nativeEvent).
    requestFrameExtents(&window_);
    centred_ = true;
    centredAt_ = std::chrono::steady_clock::now();
    placeWithFrame(frameExtents(&window_).value_or(QMargins()));
}

// Centres the window as if the window manager's frame were frame (device pixels); an empty
// frame is what Qt knows of it.
void WindowPlacement::placeWithFrame(QMargins frame) {
    const QScreen* target = window_.screen() ? window_.screen() : QGuiApplication::primaryScreen();
    const QRect inner = window_.geometry();
    const QRect outer = window_.frameGeometry();
    const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    frame = frame.isNull() ? known : logicalMargins(frame, window_.devicePixelRatioF());
    centredWith_ = frame;
    const QPoint frameTopLeft = centredTopLeft(target->geometry(), inner.size().grownBy(frame));
    // move() takes the frame's corner and subtracts the frame Qt knows of; make up for the
    // part it does not know yet.
    window_.move(frameTopLeft + QPoint(frame.left() - known.left(), frame.top() - known.top()));
}

// Qt itself takes note of a new frame only after the event that tells it, so the window is
// centred again from the event queue.
void WindowPlacement::nativeEvent(const QByteArray& eventType, void* message) {
    if (centred_ && isFrameExtentsChange(&window_, eventType, message)) {
        centred_ = std::chrono::steady_clock::now() - centredAt_ < settling;
        if (centred_) {
            QCoreApplication::postEvent(&window_, new QEvent(recentreEvent));
        }
    }
}

bool WindowPlacement::event(const QEvent* event) {
    if (event->type() != recentreEvent) {
        return false;
    }
    recentre();
    return true;
}

void WindowPlacement::recentre() {
    const std::optional<QMargins> frame = frameExtents(&window_);
    if (frame && logicalMargins(*frame, window_.devicePixelRatioF()) != centredWith_) {
        placeWithFrame(*frame);
    }
}

} // namespace talvenor

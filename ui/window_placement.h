#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <chrono>

class QByteArray;
class QEvent;
class QWidget;

namespace talvenor {

// Where the window system places windows itself (Wayland), a position asked for is ignored.
bool platformPlacesWindows();

// The top-left corner of a window whose outer size (the window manager's frame included) is
// outer, centred on the whole screen: each half computed in twips in single precision, then
// brought to whole pixels. A window larger than the screen overhangs both edges alike.
QPoint centredTopLeft(const QRect& screen, QSize outer);

// Puts a top-level window at the centre of its screen before it is first shown, with the
// window manager's frame as far as it is known then, and again when the window manager tells
// its frame later. The window hands it its native events and the events it posts itself.
class WindowPlacement {
public:
    explicit WindowPlacement(QWidget& window) : window_(window) {}

    void centreOnScreen();
    // From the window's nativeEvent: a frame told after the window was centred.
    void nativeEvent(const QByteArray& eventType, void* message);
    // From the window's event: true for the event the placement posted itself, now handled.
    bool event(const QEvent* event);

private:
    void placeWithFrame(QMargins frame);
    void recentre();

    QWidget& window_;
    bool centred_ = false; // placed by centreOnScreen; a frame told soon after moves it again
    QMargins centredWith_; // the frame that placement assumed
    std::chrono::steady_clock::time_point centredAt_;
};

} // namespace talvenor

#pragma once

class QEvent;
class QWidget;

namespace talvenor {

// How a close the window system asks for reaches the window. Qt before 6.8 hands a Wayland
// compositor's close on at once (QWindow::close, from the xdg_toplevel handler), which brings
// two faults. Its Wayland plugin reads the compositor's events while a paint waits for a free
// buffer: a close carried out there takes the native window from under that paint, which
// crashes; so the close is only noted, and carried out from the event queue, where no paint is
// under way. And it gets past a modal box, which Qt refuses every other close to the window
// under it for: closing would take the box with it, unanswered; so it is refused while a box is
// up. Qt 6.8 and later queue the compositor's close like any window system event; X11 closes
// come through the queue.
enum class SystemClose { atOnce, fromTheQueue };

// What this process's Qt and platform call for: fromTheQueue on Wayland before Qt 6.8.
SystemClose systemCloseHere();

// A close refused under a box, or noted now and carried out from the event queue, where the
// window's SystemClose says so. The window routes its close and posted events here.
class DeferredClose {
public:
    explicit DeferredClose(SystemClose timing) : timing_(timing) {}

    // From the window's closeEvent: true when this close is held back (the event is to be
    // ignored): refused under a box, or waiting; false for a close to carry out now, including
    // the one carryOut makes.
    bool holdBack(QWidget& window);
    // A close was noted and not carried out yet: nothing more is to be painted.
    bool pending() const { return pending_; }
    // Carries out a noted close now, if there is one.
    void carryOut(QWidget& window);
    // From the window's event: true for the event it posted itself, now handled.
    bool event(QWidget& window, const QEvent* event);

private:
    SystemClose timing_;
    bool pending_ = false;  // noted, its event posted
    bool carrying_ = false; // the close carryOut makes, through Qt
};

} // namespace talvenor

#pragma once

#include <QString>
#include <Qt>

#include <utility>

class QEvent;
class QWidget;
class QWindow;

namespace talvenor {

// Where the compositor draws no title bar (GNOME's mutter, weston), Qt draws one of its own:
// Qt 6.4's and 6.8's "bradient" bar shows the icon, the caption and a close, a maximise and a
// minimise button, whatever the window asks for, and clips the caption, centred on the whole
// bar, between the icon and the minimise button. (Qt 6.8 on a GNOME desktop draws GNOME's
// look instead, with the buttons GNOME's settings name.)

// The title the window system gets for a caption: the caption, or on Qt's bradient bar, where
// it would be cut, the caption elided with an ellipsis so that it shows whole.
QString titleShown(const QWidget& window, const QString& caption);

// Undoes what the buttons of Qt's bar do to a window of fixed size. A maximise is let through
// at the size the compositor gives and undone at once: xdg-shell has a maximised window take
// that size, weston cuts off a client that does not (which Qt 6.4 does by keeping the fixed
// size), and weston takes the way back only after a frame of the maximised state, so that one
// frame at that size cannot be spared there. The fixed size comes back when the compositor gives
// the normal size again. A minimise, from which nothing may bring the window back (nothing does
// on weston), is undone by showing the window again: a modal one is only hidden, which ends its
// exec, and its caller execs it again (takeHidden). Where a window shown again goes is the
// compositor's choice: weston 10 places every new window at random.
class FixedWindowState {
public:
    // Once the window's native window exists; again changes nothing.
    void watch(QWidget& window);
    // Every event the window gets: true for the ones it posted itself, now handled.
    bool event(QWidget& window, const QEvent* event);
    // Whether a modal window was hidden to undo a minimise, since the last call.
    bool takeHidden() { return std::exchange(hidden_, false); }

private:
    void asked(QWidget& window, Qt::WindowState state);
    void undoMinimise(QWidget& window);

    const QWindow* watched_ = nullptr;
    bool maximising_ = false; // the limit on the size is lifted until the normal state is back
    bool hidden_ = false;
};

} // namespace talvenor

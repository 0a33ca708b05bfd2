#include "ui/title_bar.h"

#include "ui/window_placement.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace talvenor {

namespace {

// The geometry of Qt's bradient bar (the same in Qt 6.4 and 6.8): its border and bar, the
// room before the caption (an icon of 22 and the gaps), and after it (three buttons of 18,
// the gaps, the margin on the right).
const QMargins bradientMargins(3, 30, 3, 3);
constexpr int bradientBeforeCaption = 3 + 5 + 22 + 5;
constexpr int bradientAfterCaption = 3 * 18 + 2 * 5 + 8 + 5;
constexpr int gap = 3; // between the text and the clip, so that it cannot be taken for cut

bool onBradientBar(const QWidget& window) {
    const QWindow* native = window.windowHandle();
    return platformPlacesWindows() && native != nullptr &&
           native->frameMargins() == bradientMargins;
}

// Where the bar puts a caption: centred on its whole width as laid out in the application's
// font, then drawn 14 pixels high from there.
struct BradientCaption {
    double barWidth;
    QFontMetricsF laidOut{QGuiApplication::font()};
    QFontMetricsF drawn{pixelFont(14)};

    static QFont pixelFont(int pixels) {
        QFont font = QGuiApplication::font();
        font.setPixelSize(pixels);
        return font;
    }
    bool fits(const QString& title) const {
        const double left = (barWidth - laidOut.horizontalAdvance(title)) / 2;
        return left >= bradientBeforeCaption + gap &&
               left + drawn.tightBoundingRect(title).right() <=
                   barWidth - bradientAfterCaption - gap;
    }
};

// Posted to the window, so that Qt's own handling of the bar's click is over first.
const QEvent::Type undoMinimiseEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type undoMaximiseEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

QString titleShown(const QWidget& window, const QString& caption) {
    if (!onBradientBar(window)) {
        return caption;
    }
    const BradientCaption bar{
        double(window.width() + bradientMargins.left() + bradientMargins.right())};
    if (bar.fits(caption)) {
        return caption;
    }
    const QChar ellipsis(0x2026);
    qsizetype kept = caption.size() - 1;
    while (kept > 0 && !bar.fits(caption.left(kept) + ellipsis)) {
        --kept;
    }
    return caption.left(kept) + ellipsis;
}

void FixedWindowState::watch(QWidget& window) {
    if (!platformPlacesWindows() || window.windowHandle() == nullptr ||
        window.windowHandle() == watched_) {
        return;
    }
    watched_ = window.windowHandle();
    // Qt's bar asks the window system itself, and only the QWindow hears of it at once.
    QObject::connect(watched_, &QWindow::windowStateChanged, &window,
                     [this, &window](Qt::WindowState state) { asked(window, state); });
}

void FixedWindowState::asked(QWidget& window, Qt::WindowState state) {
    if (state == Qt::WindowMinimized) {
        QCoreApplication::postEvent(&window, new QEvent(undoMinimiseEvent));
    } else if ((state == Qt::WindowMaximized || state == Qt::WindowFullScreen) && !maximising_) {
        maximising_ = true;
        window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

// Wayland has no way back from a minimise but a new window: the window is shown again.
void FixedWindowState::undoMinimise(QWidget& window) {
    QWindow* native = window.windowHandle();
    native->setWindowStates(native->windowStates() & ~Qt::WindowMinimized); // or it asks again
    const bool modal = window.isModal();
    window.hide();
    if (modal) {
        hidden_ = true;
    } else {
        window.show();
    }
}

bool FixedWindowState::event(QWidget& window, const QEvent* event) {
    constexpr Qt::WindowStates undone = Qt::WindowMaximized | Qt::WindowFullScreen;
    switch (event->type()) {
    case QEvent::WindowStateChange: // the compositor maximised it
        if (event->spontaneous() && (window.windowState() & undone)) {
            QCoreApplication::postEvent(&window, new QEvent(undoMaximiseEvent));
        }
        return false;
    case QEvent::Resize: // the compositor gave the normal state its size again
        if (event->spontaneous() && maximising_ && !(window.windowState() & undone) &&
            window.size() == window.minimumSize()) {
            maximising_ = false;
            window.setMaximumSize(window.minimumSize());
        }
        return false;
    default:
        break;
    }
    if (event->type() == undoMinimiseEvent) {
        undoMinimise(window);
        return true;
    }
    if (event->type() == undoMaximiseEvent) {
        window.setWindowState(window.windowState() & ~undone); // the widget's normal state, now
        return true;
    }
    return false;
}

} // namespace talvenor

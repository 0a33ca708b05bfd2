#include "ui/deferred_close.h"

#include "ui/window_placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QVersionNumber>
#include <QWidget>

namespace talvenor {

namespace {

// Posted when a close is noted; carries it out.
const QEvent::Type closeLaterEvent = QEvent::Type(QEvent::registerEventType());

} // namespace

SystemClose systemCloseHere() {
    // Qt 6.4 was seen to close in the paint; 6.8 and 6.11 queue the close. In between, untried.
    const bool closesInPaints =
        platformPlacesWindows() && QLibraryInfo::version() < QVersionNumber(6, 8);
    return closesInPaints ? SystemClose::fromTheQueue : SystemClose::atOnce;
}

bool DeferredClose::holdBack(QWidget& window) {
    if (carrying_) {
        carrying_ = false; // the close event came
        return false;
    }
    if (timing_ == SystemClose::atOnce) {
        return false;
    }
    if (QApplication::activeModalWidget() != nullptr) {
        return true; // refused, and nothing noted: the window stays until it is closed again
    }
    if (!pending_) {
        pending_ = true;
        QCoreApplication::postEvent(&window, new QEvent(closeLaterEvent), Qt::HighEventPriority);
    }
    return true;
}

void DeferredClose::carryOut(QWidget& window) {
    if (!pending_) {
        return;
    }
    carrying_ = true;
    window.close(); // through Qt, which takes the native window down as for any close
    pending_ = false;
    if (carrying_) { // no native window was left to send the close event: the window gets one
        QCloseEvent close;
        QCoreApplication::sendEvent(&window, &close);
        window.hide();
    }
}

bool DeferredClose::event(QWidget& window, const QEvent* event) {
    if (event->type() != closeLaterEvent) {
        return false;
    }
    carryOut(window);
    return true;
}

} // namespace talvenor

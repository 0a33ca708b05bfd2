#include "ui/caption.h"

#include "ui/title_bar.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace talvenor {

QString Caption::last() const {
    return holding_ ? QString::fromLatin1(held_, qsizetype(heldSize_)) : shown_;
}

void Caption::hold(std::string_view text) {
    heldSize_ = std::min(text.size(), sizeof held_);
    std::memcpy(held_, text.data(), heldSize_);
    holding_ = true;
}

void Caption::showHeld(QWidget& window) {
    if (holding_) {
        show(window, QString::fromLatin1(held_, qsizetype(heldSize_)));
    }
}

// The window's own title stays whole; a title bar that would cut it gets it elided. Qt 6.8 tells
// assistive technology of a new title itself when the name it reads before and after
// setWindowTitle differs: the name (shown) is set here first, so it sees no change, and the
// window tells of it at its own pace.
void Caption::show(QWidget& window, const QString& text) {
    holding_ = false;
    shown_ = text;
    window.setWindowTitle(text);
    const QString onTheBar = titleShown(window, text);
    if (onTheBar != text) {
        window.windowHandle()->setTitle(onTheBar); // the window system's copy only
    }
}

} // namespace talvenor

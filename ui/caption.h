#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

class QWidget;

namespace talvenor {

// The window's caption. The search sets it on every pass; while the search is paced it is only
// held, and a beat hands it to the window system (see DisplayPacing); otherwise it is shown at
// once. Holding it costs no allocation.
class Caption {
public:
    // The caption set last, held or shown.
    QString last() const;
    // The caption the window shows, whole: what assistive technology reads as its name.
    const QString& shown() const { return shown_; }

    // Keeps text for the next beat.
    void hold(std::string_view text);
    // Puts text on the window as its title, elided for a title bar that would cut it.
    void show(QWidget& window, const QString& text);
    // Puts the held caption on the window, if one is held.
    void showHeld(QWidget& window);

private:
    char held_[64] = {};
    std::size_t heldSize_ = 0;
    bool holding_ = false;
    QString shown_;
};

} // namespace talvenor

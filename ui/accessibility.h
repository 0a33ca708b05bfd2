#pragma once

class QAccessibleEvent;
class QObject;
class QString;

namespace talvenor {

// Makes the window a frame to assistive technology, named by its caption. Qt keeps the first
// interface it makes for an object, so this must run before any control is created.
void installWindowAccessibility();

// While one of these lives, the text events that field sends go nowhere; held() says whether
// there was one. Everything else, and every event outside its life, takes Qt's own way.
class HeldTextEvents {
public:
    explicit HeldTextEvents(const QObject* field);
    ~HeldTextEvents();
    HeldTextEvents(const HeldTextEvents&) = delete;
    HeldTextEvents& operator=(const HeldTextEvents&) = delete;

    bool held() const { return held_; }

private:
    static void holdOrPass(QAccessibleEvent* event);

    const QObject* field_;
    bool held_ = false;
    HeldTextEvents* outer_;
    void (*previousHandler_)(QAccessibleEvent*);
};

// Tells assistive technology in one event that a field's text went from before to now.
void announceText(QObject* field, const QString& before, const QString& now);

} // namespace talvenor

#include "accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace talvenor {

namespace {

QAccessibleInterface* accessibleWindow(const QString& key, QObject* object) {
    if (key == QLatin1String("talvenor::MainWindow") && object && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

bool isTextEvent(QAccessible::Event type) {
    switch (type) {
    case QAccessible::TextUpdated:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextCaretMoved:
        return true;
    default:
        return false;
    }
}

HeldTextEvents* innermostHold = nullptr;

} // namespace

void installWindowAccessibility() {
    [[maybe_unused]] static const bool installed =
        (QAccessible::installFactory(accessibleWindow), true);
}

// The handler is ours only while the field's text is being set, so that nothing else has to be
// handed on to Qt's bridge by us: what is not the field's goes to whoever handled it before.
void HeldTextEvents::holdOrPass(QAccessibleEvent* event) {
    HeldTextEvents* hold = innermostHold;
    if (event->object() == hold->field_ && isTextEvent(event->type())) {
        hold->held_ = true;
    } else if (hold->previousHandler_ != nullptr) {
        hold->previousHandler_(event);
    }
}

HeldTextEvents::HeldTextEvents(const QObject* field)
    : field_(field), outer_(innermostHold),
      previousHandler_(QAccessible::installUpdateHandler(holdOrPass)) {
    innermostHold = this;
}

HeldTextEvents::~HeldTextEvents() {
    innermostHold = outer_;
    QAccessible::installUpdateHandler(previousHandler_);
}

void announceText(QObject* field, const QString& before, const QString& now) {
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(field, 0, before, now);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace talvenor

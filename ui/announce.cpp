/*
 * Each function builds its event on the stack, as updateAccessibility delivers it before
 * returning; the text event replaces everything from position 0 on.
 */
#include "ui/announce.h"

#include <QAccessible>

namespace talvenor {

void announceText(QObject* field, const QString& before, const QString& now) {
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(field, 0, before, now);
        QAccessible::updateAccessibility(&event);
    }
}

void announceName(QObject* object) {
    if (QAccessible::isActive()) {
        QAccessibleEvent event(object, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace talvenor

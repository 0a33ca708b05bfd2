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

} // namespace

void installWindowAccessibility() {
    [[maybe_unused]] static const bool installed =
        (QAccessible::installFactory(accessibleWindow), true);
}

void announceText(QObject* field, const QString& before, const QString& now) {
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(field, 0, before, now);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace talvenor

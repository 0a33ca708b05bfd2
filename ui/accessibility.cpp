#include "accessibility.h"

#include "main_window.h"
#include "text_field.h"
#include "text_field_accessible.h"

#include <QAccessibleWidget>

namespace talvenor {

namespace {

// Qt asks once for each class an object is, most derived first; the program's classes are
// known by their meta-objects.
QAccessibleInterface* programAccessible(const QString&, QObject* object) {
    const QMetaObject* type = object ? object->metaObject() : nullptr;
    if (type == &MainWindow::staticMetaObject) {
        return new QAccessibleWidget(static_cast<MainWindow*>(object), QAccessible::Window);
    }
    if (type == &TextField::staticMetaObject) {
        return textFieldAccessible(static_cast<TextField*>(object));
    }
    return nullptr;
}

} // namespace

void installAccessibility() {
    [[maybe_unused]] static const bool installed =
        (QAccessible::installFactory(programAccessible), true);
}

} // namespace talvenor

#include "ui/accessibility.h"

#include "ui/main_window.h"
#include "ui/text_field.h"
#include "ui/text_field_accessible.h"

#include <QAccessibleWidget>

namespace talvenor {

namespace {

// The window as a frame whose name is the caption on screen.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(MainWindow* window)
        : QAccessibleWidget(window, QAccessible::Window) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return static_cast<const MainWindow*>(object())->caption().shown();
        }
        return QAccessibleWidget::text(t);
    }
};

// Qt asks once for each class an object is, most derived first; the program's classes are
// known by their meta-objects.
QAccessibleInterface* programAccessible(const QString&, QObject* object) {
    const QMetaObject* type = object ? object->metaObject() : nullptr;
    if (type == &MainWindow::staticMetaObject) {
        return new WindowAccessible(static_cast<MainWindow*>(object));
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

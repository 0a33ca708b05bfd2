#include "ui/message_box.h"

#include "ui/title_bar.h"

#include <QFontMetrics>
#include <QLabel>
#include <QShowEvent>
#include <QStringList>

namespace talvenor {

namespace {

// The box, with what Qt's own title bar does to it undone. No Q_OBJECT of its own: assistive
// technology sees a message box, as Qt's accessibility has it (an alert).
class OkBox : public QMessageBox {
public:
    OkBox(QWidget* parent, Icon icon, const QString& title, const QString& text)
        : QMessageBox(icon, title, text, QMessageBox::Ok, parent) {
        setTextFormat(Qt::PlainText);
        // Orca 51 reads a box's labels as it comes up only if they take no focus, which one
        // selectable by mouse does. Without focus the text still selects by mouse, to copy from
        // its menu or as the X selection.
        for (QLabel* label : findChildren<QLabel*>()) {
            label->setFocusPolicy(Qt::NoFocus);
        }
    }

    // Until it is answered: a minimise undone hides it, which ends its exec, and it is shown
    // again.
    void execUntilAnswered() {
        do {
            exec();
        } while (state_.takeHidden());
    }

protected:
    bool event(QEvent* event) override {
        return state_.event(*this, event) || QMessageBox::event(event);
    }
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        state_.watch(*this);
    }

private:
    FixedWindowState state_;
};

} // namespace

void showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                    const QString& text) {
    OkBox box(parent, icon, title, text);
    box.execUntilAnswered();
}

QString elideLongWords(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList words = text.split(QLatin1Char(' '));
    for (QString& word : words) {
        if (metrics.horizontalAdvance(word) > width) {
            word = metrics.elidedText(word, Qt::ElideMiddle, width);
        }
    }
    return words.join(QLatin1Char(' '));
}

} // namespace talvenor

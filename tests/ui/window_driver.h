#pragma once

#include "main_window.h"
#include "qstring_print.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace talvenor::testing {

// Answers every modal box the moment it is up, with a click on its OK button, and notes
// what it showed and what was true while it was shown. No sleeping: it polls from the event
// loop that the box itself runs.
class BoxAnswerer {
public:
    struct Seen {
        QString title, text;
        bool windowVisible = false;
    };

    explicit BoxAnswerer(std::function<void(Seen&)> whileShown = {})
        : whileShown_(std::move(whileShown)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start(1);
    }

    std::vector<Seen> boxes;
    const MainWindow* window = nullptr;

private:
    void answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        Seen seen{box->windowTitle(), box->text(), window && window->isVisible()};
        if (whileShown_) {
            whileShown_(seen);
        }
        boxes.push_back(seen);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    }

    std::function<void(Seen&)> whileShown_;
    QTimer timer_;
};

inline QLineEdit* field(const MainWindow& w, const char* name) {
    return w.findChild<QLineEdit*>(QLatin1String(name));
}

inline QPushButton* stopButton(const MainWindow& w) {
    return w.findChild<QPushButton*>(QStringLiteral("soptBtn"));
}

// Runs action from the event queue during the pass that shows this tested count, as a user's
// input would arrive: it is handled when that pass pumps the window's events.
inline void atPass(MainWindow& w, int pass, std::function<void()> action) {
    QObject::connect(field(w, "currentN"), &QLineEdit::textChanged, &w,
                     [pass, action](const QString& text) {
                         if (text == QString::number(pass)) {
                             QTimer::singleShot(0, action);
                         }
                     });
}

inline void clickStopAt(MainWindow& w, int pass) {
    QPushButton* stop = stopButton(w);
    atPass(w, pass, [stop] { QTest::mouseClick(stop, Qt::LeftButton); });
}

} // namespace talvenor::testing

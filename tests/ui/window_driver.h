#pragma once

#include "tests/common/qstring_print.h"
#include "ui/main_window.h"
#include "ui/text_field.h"

#include <QApplication>
#include <QFont>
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

// The application's font at a size, for as long as it lives.
class AtFontSize {
public:
    explicit AtFontSize(int points) : original_(QApplication::font()) {
        QFont font = original_;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~AtFontSize() { QApplication::setFont(original_); }
    AtFontSize(const AtFontSize&) = delete;
    AtFontSize& operator=(const AtFontSize&) = delete;

private:
    QFont original_;
};

inline TextField* field(const MainWindow& w, const char* name) {
    return w.findChild<TextField*>(QLatin1String(name));
}

// Calls check once in every round of the event loop, as long as it returns true: each pass of
// the search pumps the window's events once. A posted event that posts itself again comes
// back in the next round, never twice in one.
class EveryPump : public QObject {
public:
    EveryPump(QObject* owner, std::function<bool()> check)
        : QObject(owner), check_(std::move(check)) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) {
            return QObject::event(e);
        }
        if (check_()) {
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        }
        return true;
    }

private:
    std::function<bool()> check_;
};

// Calls counted once for every pass of the search, with the count it shows, until the window
// is asked to stop.
inline void onEveryPass(MainWindow& w, std::function<void()> counted) {
    new EveryPump(&w, [&w, counted, last = QString()]() mutable {
        const QString& now = field(w, "currentN")->text();
        if (now != last) {
            last = now;
            counted();
        }
        return !w.stopRequested();
    });
}

inline QPushButton* stopButton(const MainWindow& w) {
    return w.findChild<QPushButton*>(QStringLiteral("soptBtn"));
}

// Runs action from the event queue during the pass that shows this tested count, as a user's
// input would arrive: it is handled when that pass pumps the window's events.
inline void atPass(MainWindow& w, int pass, std::function<void()> action) {
    new EveryPump(&w, [&w, pass, action] {
        if (field(w, "currentN")->text() == QString::number(pass)) {
            action();
            return false;
        }
        return !w.stopRequested();
    });
}

inline void clickStopAt(MainWindow& w, int pass) {
    QPushButton* stop = stopButton(w);
    atPass(w, pass, [stop] { QTest::mouseClick(stop, Qt::LeftButton); });
}

} // namespace talvenor::testing

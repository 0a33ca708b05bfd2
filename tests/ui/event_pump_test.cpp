#include "event_pump.h"
#include "talvenor_config.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace talvenor::testing {
namespace {

// Counts the events it gets.
class Receiver : public QObject {
public:
    int events = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            ++events;
            return true;
        }
        return QObject::event(e);
    }
};

// While the search runs, as the window paces it.
class PacedPump : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TALVENOR_HAVE_GLIB) {
            GTEST_SKIP() << "built without glib: every pass iterates the main loop";
        }
        pollDescriptorsAtBeats();
    }
    void TearDown() override { pollDescriptorsEveryPass(); }

    // Iterates until the main loop has nothing left to do; false if it never comes to that.
    static bool drained() {
        QElapsedTimer waited;
        waited.start();
        while (mainLoopHasWork()) {
            QCoreApplication::processEvents();
            if (waited.elapsed() > 10000) {
                return false;
            }
        }
        return true;
    }

    // Waits, iterating only when there is work, until done says so; false after 10 s.
    static bool pumpUntil(const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (mainLoopHasWork()) {
                QCoreApplication::processEvents();
            }
            if (waited.elapsed() > 10000) {
                return false;
            }
        }
        return true;
    }
};

// The check before an iteration may spare it only when there is nothing to do: any event that
// is pending, of any kind, makes it iterate.
TEST_F(PacedPump, IteratesWhenAnythingIsPendingAndOnlyThen) {
    ASSERT_TRUE(drained()) << "the main loop always had work";
    EXPECT_FALSE(mainLoopHasWork()) << "nothing pending, and no poll let through";

    Receiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    EXPECT_TRUE(mainLoopHasWork()) << "an event posted on this thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.events, 1);
    ASSERT_TRUE(drained());

    std::unique_ptr<QThread> poster(QThread::create(
        [&receiver] { QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User)); }));
    poster->start();
    ASSERT_TRUE(poster->wait(10000));
    EXPECT_TRUE(mainLoopHasWork()) << "an event posted from another thread";
    EXPECT_TRUE(pumpUntil([&] { return receiver.events == 2; }));
    ASSERT_TRUE(drained());

    // A timer: no work until it is due, then it fires at the next iteration.
    bool fired = false;
    QElapsedTimer sinceStart;
    QTimer::singleShot(50, Qt::PreciseTimer, [&] { fired = true; });
    sinceStart.start();
    EXPECT_FALSE(mainLoopHasWork()) << "a timer that is not due yet";
    EXPECT_TRUE(pumpUntil([&] { return fired; }));
    EXPECT_GE(sinceStart.elapsed(), 49);
    ASSERT_TRUE(drained());

    allowOnePoll();
    EXPECT_TRUE(mainLoopHasWork()) << "a poll of the descriptors let through";
    QCoreApplication::processEvents();
    EXPECT_FALSE(mainLoopHasWork()) << "one poll, then none until the next beat";
}

TEST_F(PacedPump, OutsideTheSearchEveryPassIterates) {
    ASSERT_TRUE(drained());
    pollDescriptorsEveryPass();
    EXPECT_TRUE(mainLoopHasWork());
}

} // namespace
} // namespace talvenor::testing

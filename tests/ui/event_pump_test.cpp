#include "talvenor_config.h"
#include "tests/common/test_dir.h"
#include "tests/ui/window_driver.h"
#include "ui/event_pump.h"
#include "ui/kernel_wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvenor::testing {
namespace {

using namespace std::chrono_literals;

// Runs its action for each event of type User it gets, and counts them.
class Receiver : public QObject {
public:
    explicit Receiver(std::function<void()> action = {}) : action_(std::move(action)) {}
    int events = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) {
            return QObject::event(e);
        }
        ++events;
        if (action_) {
            action_();
        }
        return true;
    }

private:
    std::function<void()> action_;
};

// A connected pair of sockets with a notifier on the first end, as a descriptor watched on
// the main thread; the notifier reads what came unless told to leave it.
struct Socket {
    int ends[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    int served = 0;
    bool leaveUnread = false;

    Socket() {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] {
            ++served;
            if (!leaveUnread) {
                char byte = 0;
                EXPECT_EQ(::read(ends[0], &byte, 1), 1);
            }
        });
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        notifier.reset();
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int end) {
        if (ends[end] >= 0) {
            ::close(ends[end]);
            ends[end] = -1;
        }
    }
    // Writes a byte at the far end; false (EPIPE) once nothing holds the near end open.
    static bool send(int end) { return ::send(end, "x", 1, MSG_NOSIGNAL) == 1; }
    void poke() const { EXPECT_TRUE(send(ends[1])); }
};

// One iteration as the window's pump makes it, with no beat near.
void iterate() {
    QCoreApplication::processEvents();
    mainLoopIterated(1h);
}

// Iterates while there is work; false if that never stops (10 s).
bool settled() {
    QElapsedTimer waited;
    waited.start();
    while (mainLoopHasWork()) {
        iterate();
        if (waited.elapsed() > 10000) {
            return false;
        }
    }
    return true;
}

// Waits, without iterating, for the pump to have work; false after 10 s.
bool workCame() {
    QElapsedTimer waited;
    waited.start();
    while (!mainLoopHasWork()) {
        if (waited.elapsed() > 10000) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Starts the watch the search starts; empty, or why it cannot be on here.
const char* startWatching() {
    if (!TALVENOR_HAVE_GLIB) {
        return "built without GLib: every pass iterates the main loop";
    }
    if (!QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib")) {
        return "Qt's main loop is not GLib's here: every pass iterates it";
    }
    watchMainLoop();
    if (!mainLoopWatched()) {
        return "the kernel gives no io_uring here: every pass iterates the main loop";
    }
    return "";
}

// While the search runs, as the window's pump does it.
class WatchedMainLoop : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string whyNot = startWatching(); !whyNot.empty()) {
            GTEST_SKIP() << whyNot;
        }
    }
    void TearDown() override { stopWatchingMainLoop(); }
};

// Whatever reaches the main loop ends the pump's wait, at once when it came from this thread or
// from one it waited for, and the one iteration that follows handles it: nothing is left for a
// later pass.
TEST_F(WatchedMainLoop, WhatArrivesEndsTheWaitAndTheNextIterationHandlesIt) {
    Receiver receiver;
    Socket socket;
    const auto post = [&receiver] {
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    };
    const auto fromThread = [](const std::function<void()>& action) { std::thread(action).join(); };
    const struct {
        const char* name;
        std::function<void()> arrive;
        const int* handled; // the count it raises by one, if any
        bool atOnce;        // seen before this thread's next statement
    } rows[] = {
        {"an event posted on this thread", post, &receiver.events, true},
        {"an event posted from another thread", [&] { fromThread(post); }, &receiver.events, false},
        {"a wake-up of Qt's dispatcher from another thread, as its display reader gives",
         [&] { fromThread([] { QCoreApplication::eventDispatcher()->wakeUp(); }); }, nullptr,
         false},
        {"a watched descriptor written on this thread", [&] { socket.poke(); }, &socket.served,
         true},
        {"a watched descriptor written by another thread",
         [&] { fromThread([&] { socket.poke(); }); }, &socket.served, false},
        {"a watched descriptor written by another process",
         [&] {
             const pid_t child = ::fork();
             if (child == 0) {
                 _exit(Socket::send(socket.ends[1]) ? 0 : 1);
             }
             int status = -1;
             EXPECT_EQ(::waitpid(child, &status, 0), child);
             EXPECT_EQ(status, 0);
         },
         &socket.served, true},
    };
    ASSERT_TRUE(settled());
    for (const auto& row : rows) {
        EXPECT_FALSE(mainLoopHasWork()) << "nothing pending before " << row.name;
        const int before = row.handled ? *row.handled : 0;
        row.arrive();
        if (row.atOnce) {
            EXPECT_TRUE(mainLoopHasWork()) << row.name;
        } else {
            EXPECT_TRUE(workCame()) << row.name;
        }
        iterate();
        if (row.handled) {
            EXPECT_EQ(*row.handled, before + 1) << row.name << ": not by the next iteration";
        }
        ASSERT_TRUE(settled()) << row.name;
    }
}

// A timer ends the wait once it is due, not before, and the iteration it lets through fires it.
TEST_F(WatchedMainLoop, ATimerEndsTheWaitWhenItIsDue) {
    ASSERT_TRUE(settled());
    QElapsedTimer sinceStart;
    sinceStart.start();
    bool fired = false;
    QTimer::singleShot(200, Qt::PreciseTimer, [&] { fired = true; });
    iterate();
    if (sinceStart.elapsed() < 150) {
        EXPECT_FALSE(mainLoopHasWork()) << "a timer that is not due yet";
    }
    ASSERT_TRUE(workCame());
    EXPECT_GE(sinceStart.elapsed(), 200);
    EXPECT_FALSE(fired);
    iterate();
    EXPECT_TRUE(fired) << "the iteration the timer's wake lets through";
}

// The wait ends at the time the pump gives it (the next beat) when nothing comes sooner.
TEST_F(WatchedMainLoop, TheWaitEndsAtTheNextBeat) {
    ASSERT_TRUE(settled());
    QElapsedTimer sinceStart;
    sinceStart.start();
    QCoreApplication::processEvents();
    mainLoopIterated(100ms);
    if (sinceStart.elapsed() < 50) {
        EXPECT_FALSE(mainLoopHasWork());
    }
    ASSERT_TRUE(workCame());
    EXPECT_GE(sinceStart.elapsed(), 100);
    mainLoopIterated(0ms);
    EXPECT_TRUE(mainLoopHasWork()) << "a beat due now";
}

// A descriptor left readable keeps the work pending, as a poll would return at once for it.
TEST_F(WatchedMainLoop, ADescriptorLeftReadableStaysWork) {
    Socket socket;
    socket.leaveUnread = true;
    ASSERT_TRUE(settled());
    socket.poke();
    iterate();
    EXPECT_EQ(socket.served, 1);
    EXPECT_TRUE(mainLoopHasWork()) << "still readable";
    iterate();
    EXPECT_EQ(socket.served, 2);
    socket.leaveUnread = false;
    ASSERT_TRUE(settled());
}

// A descriptor closed during an iteration is let go by the wait that follows, even when a new
// descriptor takes its number in the same iteration; the new one is watched.
TEST_F(WatchedMainLoop, ADescriptorClosedInAnIterationIsLetGoAndItsNumberWatchedAnew) {
    auto old = std::make_unique<Socket>();
    ASSERT_TRUE(settled());
    const int number = old->ends[0];
    std::optional<Socket> fresh;
    Receiver closer([&] {
        old->notifier.reset();
        old->closeEnd(0);
        fresh.emplace();
    });
    QCoreApplication::postEvent(&closer, new QEvent(QEvent::User));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->ends[0], number) << "the new socket took another number: nothing to show";
    EXPECT_FALSE(Socket::send(old->ends[1])) << "the old socket's near end is still held open";
    EXPECT_EQ(errno, EPIPE);
    fresh->poke();
    EXPECT_TRUE(mainLoopHasWork()) << "the new descriptor of the old number";
    iterate();
    EXPECT_EQ(fresh->served, 1);
}

TEST_F(WatchedMainLoop, OutsideTheSearchEveryPassIterates) {
    ASSERT_TRUE(settled());
    stopWatchingMainLoop();
    EXPECT_TRUE(mainLoopHasWork());
}

// Pipes for the kernel's wait, closed at the end.
struct Pipes {
    std::vector<std::array<int, 2>> ends;
    explicit Pipes(std::size_t count) : ends(count) {
        for (auto& pair : ends) {
            EXPECT_EQ(::pipe2(pair.data(), O_CLOEXEC), 0);
        }
    }
    Pipes(const Pipes&) = delete;
    Pipes& operator=(const Pipes&) = delete;
    ~Pipes() {
        for (const auto& pair : ends) {
            for (const int fd : pair) {
                if (fd >= 0) {
                    ::close(fd);
                }
            }
        }
    }
    std::vector<pollfd> readable(std::size_t from = 0) const {
        std::vector<pollfd> fds;
        for (std::size_t i = from; i < ends.size(); ++i) {
            fds.push_back({ends[i][0], POLLIN, 0});
        }
        return fds;
    }
    void write(std::size_t i) const { EXPECT_EQ(::write(ends[i][1], "x", 1), 1); }
    void closeWriteEnd(std::size_t i) {
        ::close(ends[i][1]);
        ends[i][1] = -1;
    }
};

// The kernel's wait ends as a poll of the same descriptors and timeout would return.
TEST(KernelWait, EndsAsAPollWouldReturn) {
    KernelWait wait;
    if (!wait.open()) {
        GTEST_SKIP() << "the kernel gives no io_uring here";
    }
    EXPECT_TRUE(wait.ended()) << "before any wait";
    const struct {
        const char* name;
        std::size_t pipes;
        std::chrono::nanoseconds timeout;
        std::function<void(Pipes&)> before; // before the wait starts
        std::function<void(Pipes&)> during; // once it waits
        bool ended;
    } rows[] = {
        {"nothing comes", 1, -1ns, {}, {}, false},
        {"a timeout far off", 1, 1h, {}, {}, false},
        {"a zero timeout", 1, 0ns, {}, {}, true},
        {"a descriptor readable already", 1, -1ns, [](Pipes& p) { p.write(0); }, {}, true},
        {"a descriptor written once it waits", 1, -1ns, {}, [](Pipes& p) { p.write(0); }, true},
        {"the far end closed", 1, -1ns, {}, [](Pipes& p) { p.closeWriteEnd(0); }, true},
        {"one of many written", 8, -1ns, {}, [](Pipes& p) { p.write(7); }, true},
        {"more descriptors than it waits for", 41, -1ns, {}, {}, true},
    };
    for (const auto& row : rows) {
        Pipes pipes(row.pipes);
        if (row.before) {
            row.before(pipes);
        }
        wait.waitFor(pipes.readable(), row.timeout);
        if (row.during) {
            row.during(pipes);
        }
        EXPECT_EQ(wait.ended(), row.ended) << row.name;
    }

    // A new wait gives the last one up: its descriptors and timeout no longer end it.
    Pipes pipes(2);
    wait.waitFor(pipes.readable(), 1ms);
    wait.waitFor(pipes.readable(1), -1ns);
    pipes.write(0);
    QElapsedTimer sinceStart;
    sinceStart.start();
    while (sinceStart.elapsed() < 20) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(wait.ended()) << "ended by the wait given up";
    wait.end();
    EXPECT_TRUE(wait.ended());
    wait.close();
    EXPECT_TRUE(wait.ended()) << "once closed";
}

using PumpedWindow = InTempDir;

// Searching, the window's pump spares the iteration on most passes (here only the beats, the
// window's own paints and a timer that stops the search wake the main loop), and the beats
// still come, each with the caption.
TEST_F(PumpedWindow, MostPassesSpareTheIterationAndTheBeatsStillCome) {
    if (const std::string whyNot = startWatching(); !whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    stopWatchingMainLoop(); // the search starts its own
    MainWindow w;
    int iterations = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &w,
                     [&] { ++iterations; });
    int captions = 0;
    QObject::connect(&w, &QWidget::windowTitleChanged, &w, [&] { ++captions; });
    int iterationsAtStop = -1;
    int captionsAtStop = 0;
    int passesAtStop = 0;
    std::optional<BoxAnswerer> boxes;
    QTimer::singleShot(500, &w, [&] {
        iterationsAtStop = iterations;
        captionsAtStop = captions;
        passesAtStop = field(w, "currentN")->text().toInt();
        w.requestStop();
        boxes.emplace(); // from here on the box's answerer wakes the loop every millisecond
    });
    w.load();
    ASSERT_GE(iterationsAtStop, 0) << "the timer never stopped the search";
    EXPECT_GT(passesAtStop, 10 * iterationsAtStop)
        << passesAtStop << " passes, " << iterationsAtStop << " iterations";
    EXPECT_GE(captionsAtStop, 5) << "beats in half a second";
}

// Runs on the test display with its window manager (see CMakeLists.txt): the same fixture as
// the window's other tests there.
using OnX11 = InTempDir;

// What comes from the display (a key pressed, a close asked for by the window manager) reaches
// the window through Qt's reader of the connection, which wakes the dispatcher: the watch
// sees it, and iterating only when it says so delivers it.
TEST_F(OnX11, InputAndACloseFromTheDisplayReachAWindowThatIteratesOnlyOnWork) {
    if (const std::string whyNot = startWatching(); !whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Seen : QObject {
        int keys = 0, closes = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            keys += e->type() == QEvent::KeyPress;
            closes += e->type() == QEvent::Close;
            return false;
        }
    } seen;
    window.installEventFilter(&seen);
    const QString id = QString::number(window.winId());
    const struct {
        const char* name;
        QString program;
        QStringList arguments;
        const int* count;
    } rows[] = {
        {"a key sent to the window",
         QStringLiteral("xdotool"),
         {QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("a")},
         &seen.keys},
        {"a close asked of the window manager",
         QStringLiteral("wmctrl"),
         {QStringLiteral("-i"), QStringLiteral("-c"), id},
         &seen.closes},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(settled()) << row.name;
        QProcess tool;
        tool.start(row.program, row.arguments);
        ASSERT_TRUE(tool.waitForFinished(10000)) << row.name;
        ASSERT_EQ(tool.exitCode(), 0) << row.name;
        QElapsedTimer waited;
        waited.start();
        while (*row.count == 0 && waited.elapsed() < 10000) {
            if (mainLoopHasWork()) {
                iterate();
            }
        }
        EXPECT_EQ(*row.count, 1) << row.name;
    }
    stopWatchingMainLoop();
}

} // namespace
} // namespace talvenor::testing

#include "main_window.h"
#include "memory_status.h"
#include "run_summary.h"
#include "search_run.h"
#include "test_dir.h"
#include "window_driver.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace talvenor::testing {
namespace {

using Window = InTempDir;
using AtSpi = InTempDir;

struct Control {
    const char* name;
    const char* kind;
    const char* parent;
    QRect twips;
    const char* text; // nullptr where it is set at run time
};

const Control controls[] = {
    {"lblInfo1", "QLabel", "Prime", {120, 120, 1095, 255}, "Reals tested:"},
    {"currentN", "talvenor::TextField", "Prime", {120, 360, 1815, 285}, ""},
    {"lblInfo2", "QLabel", "Prime", {2040, 120, 1095, 255}, "Primes found:"},
    {"totPrime", "talvenor::TextField", "Prime", {2040, 360, 1815, 285}, ""},
    {"frmMemory", "QGroupBox", "Prime", {120, 840, 3735, 1095}, "Memory Status"},
    {"lblTotPhys", "QLabel", "frmMemory", {240, 360, 1095, 255}, "Total Physical:"},
    {"totPhys", "talvenor::TextField", "frmMemory", {240, 600, 1575, 285}, ""},
    {"lblAvPhys", "QLabel", "frmMemory", {2040, 360, 1455, 255}, "Available Physical:"},
    {"avPhys", "talvenor::TextField", "frmMemory", {2040, 600, 1455, 285}, ""},
    {"copyright", "QLabel", "Prime", {120, 2160, 1095, 495}, copyrightNotice.data()},
    {"soptBtn", "QPushButton", "Prime", {1200, 2160, 1455, 495}, "Stop !"},
    {"internet", "QLabel", "Prime", {2760, 2160, 1095, 495}, nullptr},
};

QString textOf(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<const TextField*>(w)) {
        return edit->text();
    }
    if (auto* box = qobject_cast<const QGroupBox*>(w)) {
        return box->title();
    }
    return qobject_cast<const QPushButton*>(w)->text();
}

int scaled(int twips, double scale) {
    return qRound(twips * scale / 15);
}

TEST_F(Window, ControlsMatchTheLayoutTable) {
    MainWindow w;
    const double s = w.layoutScale();
    EXPECT_EQ(w.objectName(), "Prime");
    EXPECT_EQ(w.windowTitle(), "Prime Numbers");
    EXPECT_EQ(w.size(), QSize(scaled(3990, s), scaled(2775, s)));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the window must not be resizable";
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* widget = w.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), c.kind);
        EXPECT_EQ(widget->parentWidget()->objectName(), c.parent);
        EXPECT_EQ(widget->geometry(),
                  QRect(scaled(c.twips.x(), s), scaled(c.twips.y(), s), scaled(c.twips.width(), s),
                        scaled(c.twips.height(), s)));
        if (c.text) {
            EXPECT_EQ(textOf(widget), QString::fromLatin1(c.text));
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_TRUE(label->wordWrap());
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        }
        if (auto* edit = qobject_cast<TextField*>(widget)) {
            QTest::keyClicks(edit, QStringLiteral("12"));
            EXPECT_EQ(edit->text(), "") << "read-only";
        }
    }
    EXPECT_EQ(w.findChild<QGroupBox*>()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(stopButton(w)->autoDefault());
    EXPECT_FALSE(stopButton(w)->isDefault());
    EXPECT_FALSE(w.findChild<QLabel*>(QStringLiteral("internet"))->text().isEmpty());
}

TEST_F(Window, HasOnlyACloseBoxAndASystemMenu) {
    MainWindow w;
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w.windowIcon().isNull());
    EXPECT_EQ(w.windowIcon().actualSize(QSize(32, 32)), QSize(32, 32));
}

// Each label's text, wrapped where the label wraps, must fit its box at any font.
void expectNoLabelClipped(const MainWindow& w) {
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        const QFontMetrics metrics(label->font());
        const QRect box = label->contentsRect();
        const QRect needed = metrics.boundingRect(
            box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label->text());
        EXPECT_LE(needed.width(), box.width());
        EXPECT_LE(needed.height(), box.height());
    }
}

TEST_F(Window, LayoutGrowsWithTheFontSoNoLabelIsCut) {
    const QFont original = QApplication::font();
    double previous = 0;
    for (int points : {6, 9, 14, 20}) {
        SCOPED_TRACE(points);
        QFont font = original;
        font.setPointSize(points);
        QApplication::setFont(font);
        MainWindow w;
        EXPECT_EQ(w.font().pointSize(), points) << "the user's font is kept";
        expectNoLabelClipped(w);
        EXPECT_GE(w.layoutScale(), 1.0);
        EXPECT_GE(w.layoutScale(), previous);
        previous = w.layoutScale();
        if (points == 6) {
            EXPECT_EQ(w.layoutScale(), 1.0) << "a small font keeps the layout as drawn";
            EXPECT_EQ(w.size(), QSize(266, 185));
        }
    }
    QApplication::setFont(original);
}

TEST_F(Window, AccessibleNamesFollowTheLabels) {
    MainWindow w;
    const std::pair<const char*, const char*> names[] = {
        {"currentN", "Reals tested:"},  {"totPrime", "Primes found:"},
        {"totPhys", "Total Physical:"}, {"avPhys", "Available Physical:"},
        {"frmMemory", "Memory Status"}, {"soptBtn", "Stop !"},
    };
    for (const auto& [name, expected] : names) {
        QAccessibleInterface* a =
            QAccessible::queryAccessibleInterface(w.findChild<QWidget*>(QLatin1String(name)));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), QLatin1String(expected)) << name;
    }
}

// What a screen reader is told of the window: a frame named by its caption, each field
// labelled by its own label, read-only and taking no input method.
TEST_F(Window, ScreenReadersSeeAFrameWithLabelledReadOnlyFields) {
    MainWindow w;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Prime Numbers");
    const std::pair<const char*, const char*> labels[] = {
        {"currentN", "lblInfo1"},
        {"totPrime", "lblInfo2"},
        {"totPhys", "lblTotPhys"},
        {"avPhys", "lblAvPhys"},
    };
    for (const auto& [name, labelName] : labels) {
        SCOPED_TRACE(name);
        TextField* edit = field(w, name);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->state().readOnly);
        EXPECT_TRUE(a->state().focusable);
        QStringList labelledBy;
        for (const auto& [other, relation] : a->relations(QAccessible::Label)) {
            labelledBy << other->object()->objectName();
        }
        EXPECT_TRUE(labelledBy.contains(QLatin1String(labelName)))
            << labelledBy.join(',').toStdString();
        EXPECT_FALSE(edit->testAttribute(Qt::WA_InputMethodEnabled));
        QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImSurroundingText);
        QCoreApplication::sendEvent(edit, &query);
        EXPECT_FALSE(query.value(Qt::ImEnabled).toBool());
    }
    const auto* label = w.findChild<QLabel*>(QStringLiteral("lblInfo1"));
    EXPECT_FALSE(label->text().contains(QLatin1Char('&'))) << "no access key";
}

// The counters' text events reach assistive technology at most once a frame, with the text
// the field holds, and once more when the search ends.
std::vector<QString> counterEvents;

void recordCounterEvent(QAccessibleEvent* event) {
    if (event->type() == QAccessible::TextUpdated && event->object() &&
        event->object()->objectName() == QLatin1String("currentN")) {
        counterEvents.push_back(static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted());
    }
}

// Runs on a real display with the accessibility bridge on (see CMakeLists.txt): offscreen,
// Qt sends no accessibility events at all.
TEST_F(AtSpi, CounterTextEventsGoOutAtTheDisplaysPace) {
    counterEvents.clear();
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(recordCounterEvent);
    {
        MainWindow w;
        w.show();
        // The bridge finds the accessibility bus through the event loop.
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
            << "needs QT_LINUX_ACCESSIBILITY_ALWAYS_ON and a bus";
        BoxAnswerer boxes;
        QString lastAtBox;
        int passes = 0;
        double start = 0;
        onEveryPass(w, [&] {
            if (++passes == 1) {
                start = clockSeconds();
            } else if (clockSeconds() - start > 0.5) {
                w.requestStop();
            }
        });
        w.load();
        // Xvfb reports no refresh rate; the window then assumes the slowest it allows.
        const double rate = std::clamp(w.screen()->refreshRate(), 30.0, 240.0);
        const double frames = (clockSeconds() - start) * rate;
        EXPECT_GT(passes, 2000);
        EXPECT_GE(counterEvents.size(), 2u);
        EXPECT_LE(double(counterEvents.size()), frames + 5);
        ASSERT_FALSE(counterEvents.empty());
        EXPECT_EQ(counterEvents.back(), field(w, "currentN")->text()) << "the last count is told";
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field(w, "currentN"));
        EXPECT_EQ(a->textInterface()->text(0, a->textInterface()->characterCount()),
                  field(w, "currentN")->text())
            << "a query always gets what the field holds";
    }
    QAccessible::installUpdateHandler(before);
}

TEST_F(Window, ShowPutsFocusOnTheTestedCountAndTabVisitsFieldsAndButton) {
    MainWindow w;
    w.centreOnScreen();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const char* order[] = {"currentN", "soptBtn", "totPrime", "totPhys", "avPhys", "currentN"};
    for (const char* name : order) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(name));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

// However the window comes up, through the window operations or as any QWidget, the focus
// is on the tested count and the counters are paced.
TEST_F(Window, ShownAsAPlainWidgetIsSetUpAlike) {
    MainWindow w;
    QWidget* plain = &w;
    plain->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "currentN");
    QAccessibleTextUpdateEvent event(field(w, "currentN"), 0, QString(), QStringLiteral("1"));
    EXPECT_TRUE(w.holdAccessibleEvent(&event)) << "the counters' events are held while searching";
}

TEST_F(Window, CentresOnTheWholeScreen) {
    MainWindow w;
    w.centreOnScreen();
    w.show();
    const QRect screen = w.screen()->geometry();
    const QRect frame = w.frameGeometry();
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1);
}

TEST_F(Window, MemoryPanelShowsWholeByteCounts) {
    MainWindow w;
    w.showMemoryStatus();
    EXPECT_EQ(field(w, "totPhys")->text(), QString::number(quint64(::sysconf(_SC_PHYS_PAGES)) *
                                                           quint64(::sysconf(_SC_PAGESIZE))));
    // Available memory moves; bytes and not KiB or pages is what matters here.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(meminfo.readAll());
    const qsizetype at = text.indexOf(QLatin1String("MemAvailable:"));
    ASSERT_GE(at, 0);
    const double kernelBytes =
        text.mid(at + 13).trimmed().section(QLatin1Char(' '), 0, 0).toDouble() * 1024;
    bool ok = false;
    const double shown = double(field(w, "avPhys")->text().toULongLong(&ok));
    EXPECT_TRUE(ok);
    EXPECT_GT(shown, kernelBytes / 2);
    EXPECT_LT(shown, kernelBytes * 2);
}

TEST_F(Window, StopClickOnlyAsksToStop) {
    MainWindow w;
    w.show();
    w.clearStop();
    QTest::mouseClick(stopButton(w), Qt::LeftButton);
    EXPECT_TRUE(w.stopRequested());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(std::filesystem::exists("Prime.txt")) << "Stop starts nothing by itself";
    EXPECT_EQ(w.windowTitle(), "Prime Numbers");
    EXPECT_TRUE(field(w, "currentN")->text().isEmpty());
}

TEST_F(Window, StopAfterThreePassesShowsTheirCounts) {
    MainWindow w;
    BoxAnswerer boxes;
    boxes.window = &w;
    clickStopAt(w, 3);
    EXPECT_EQ(w.load(), 0);

    EXPECT_EQ(field(w, "currentN")->text(), "3");
    EXPECT_EQ(field(w, "totPrime")->text(), "2");
    EXPECT_EQ(w.caption(), "Primes - 2 found.");
    EXPECT_EQ(w.windowTitle(), "Primes - 2 found.") << "the last caption reaches the window";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Talvenor");
    EXPECT_EQ(boxes.boxes[0].text, "Found 2 prime numbers.\nElapsed time: 0 seconds.");
    EXPECT_TRUE(boxes.boxes[0].windowVisible);
    EXPECT_TRUE(w.isVisible()) << "Stop leaves the window open";
}

TEST_F(Window, EnterAndEscapeInAFieldDoNotStop) {
    MainWindow w;
    BoxAnswerer boxes;
    atPass(w, 2, [&w] {
        for (const char* name : {"currentN", "totPrime"}) {
            QTest::keyClick(field(w, name), Qt::Key_Return);
            QTest::keyClick(field(w, name), Qt::Key_Enter);
            QTest::keyClick(field(w, name), Qt::Key_Escape);
        }
    });
    clickStopAt(w, 5);
    w.load();
    EXPECT_EQ(field(w, "currentN")->text(), "5");
}

TEST_F(Window, SecondStopAndCloseAfterStopChangeNothing) {
    MainWindow w;
    BoxAnswerer boxes;
    bool closed = false;
    QObject::connect(&w, &MainWindow::closed, [&] { closed = true; });
    clickStopAt(w, 4);
    w.load();
    const std::string file = readFile();
    const QString tested = field(w, "currentN")->text();

    QTest::mouseClick(stopButton(w), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(field(w, "currentN")->text(), tested);
    EXPECT_EQ(w.load(), 0) << "a second load starts nothing";
    w.close();
    QCoreApplication::processEvents();

    EXPECT_TRUE(closed);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(boxes.boxes.size(), 1u) << "no second summary box";
    EXPECT_EQ(readFile(), file) << "no second summary block";
}

TEST_F(Window, ClosingDuringTheSearchStillShowsTheSummaryWithoutTheWindow) {
    MainWindow w;
    std::string fileWhileShown;
    BoxAnswerer boxes([&](BoxAnswerer::Seen&) { fileWhileShown = readFile(); });
    boxes.window = &w;
    atPass(w, 6, [&w] { w.close(); });
    EXPECT_EQ(w.load(), 0);

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(boxes.boxes[0].windowVisible);
    EXPECT_EQ(boxes.boxes[0].text, "Found 4 prime numbers.\nElapsed time: 0 seconds.");
    EXPECT_EQ(crlfLines(fileWhileShown).size(), 3u + 4u) << "no block while the box is up";
    const std::vector<std::string> lines = crlfLines(readFile());
    ASSERT_EQ(lines.size(), 3u + 4u + 9u);
    EXPECT_EQ(lines[12], "Tested 6 numbers.");
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Window, SeedingFailureShowsTheErrorAndSearchesNothing) {
    std::filesystem::create_directory("Prime.txt");
    MainWindow w;
    BoxAnswerer boxes;
    EXPECT_EQ(w.load(), 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "Talvenor");
    EXPECT_EQ(boxes.boxes[0].text, QString::fromStdString("Cannot create Prime.txt in " +
                                                          dir_.string() + ": Is a directory"));
    EXPECT_TRUE(field(w, "currentN")->text().isEmpty());
}

// A path with no space to wrap at must not run off the box; standard error keeps it whole.
TEST_F(Window, LongPathInTheStartupErrorStaysReadable) {
    MainWindow w;
    BoxAnswerer boxes;
    const std::string longPath = "/" + std::string(3800, 'd');
    w.showError("Talvenor", "Cannot create Prime.txt in " + longPath + ": Is a directory");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const QString shown = boxes.boxes[0].text;
    EXPECT_TRUE(shown.startsWith(QLatin1String("Cannot create Prime.txt in /ddd")));
    EXPECT_TRUE(shown.endsWith(QLatin1String("ddd: Is a directory")));
    EXPECT_LT(QFontMetrics(w.font()).horizontalAdvance(shown), w.screen()->geometry().width());
}

// Every pass writes the fields, but the screen is painted at the display's pace only.
TEST_F(Window, PaintsAtTheDisplaysPaceNotOnEveryPass) {
    MainWindow w;
    BoxAnswerer boxes;
    struct PaintCounter : QObject {
        int paints = 0;
        QString lastPainted;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                ++paints;
                lastPainted = static_cast<TextField*>(o)->text();
            }
            return false;
        }
    } counter;
    field(w, "currentN")->installEventFilter(&counter);
    int passes = 0;
    double start = 0;
    onEveryPass(w, [&] {
        ++passes;
        if (passes == 1) {
            start = clockSeconds();
        } else if (clockSeconds() - start > 0.5) {
            w.requestStop();
        }
    });
    w.load();
    const double seconds = clockSeconds() - start;
    const double frames = seconds * w.screen()->refreshRate();
    EXPECT_GT(passes, 2000);
    EXPECT_GE(counter.paints, 2) << "the counts must be seen moving";
    EXPECT_LE(counter.paints, frames + 5);
    EXPECT_EQ(counter.lastPainted, field(w, "currentN")->text()) << "the end is painted";
}

// The child half of the test below, which runs it in a process of its own (disabled, so that
// it is not run, or counted as skipped, by itself).
TEST(HiDpi, DISABLED_GrabForTheParentTest) {
    const QString out = qEnvironmentVariable("TALVENOR_GRAB_OUT");
    ASSERT_FALSE(out.isEmpty());
    MainWindow w;
    w.show();
    expectNoLabelClipped(w);
    ASSERT_TRUE(w.grab().save(out, "PNG"));
}

TEST(HiDpi, TwiceTheSizeAtScaleTwo) {
    if (!qEnvironmentVariable("QT_SCALE_FACTOR").isEmpty()) {
        GTEST_SKIP() << "needs to start at scale 1";
    }
    MainWindow w;
    w.show();
    const QPixmap one = w.grab();
    ASSERT_EQ(one.devicePixelRatio(), 1.0);

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("grab.png"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QStringLiteral("TALVENOR_GRAB_OUT"), out);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HiDpi.DISABLED_GrabForTheParentTest"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    const QImage two(out);
    ASSERT_FALSE(two.isNull());
    EXPECT_EQ(two.size(), one.size() * 2);
}

} // namespace
} // namespace talvenor::testing

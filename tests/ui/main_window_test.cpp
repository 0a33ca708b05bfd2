#include "main_window.h"
#include "memory_status.h"
#include "run_summary.h"
#include "search_run.h"
#include "test_dir.h"
#include "window_driver.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace talvenor::testing {
namespace {

using Window = InTempDir;

struct Control {
    const char* name;
    const char* kind;
    const char* parent;
    QRect twips;
    const char* text; // nullptr where it is set at run time
};

const Control controls[] = {
    {"lblInfo1", "QLabel", "Prime", {120, 120, 1095, 255}, "Reals tested:"},
    {"currentN", "QLineEdit", "Prime", {120, 360, 1815, 285}, ""},
    {"lblInfo2", "QLabel", "Prime", {2040, 120, 1095, 255}, "Primes found:"},
    {"totPrime", "QLineEdit", "Prime", {2040, 360, 1815, 285}, ""},
    {"frmMemory", "QGroupBox", "Prime", {120, 840, 3735, 1095}, "Memory Status"},
    {"lblTotPhys", "QLabel", "frmMemory", {240, 360, 1095, 255}, "Total Physical:"},
    {"totPhys", "QLineEdit", "frmMemory", {240, 600, 1575, 285}, ""},
    {"lblAvPhys", "QLabel", "frmMemory", {2040, 360, 1455, 255}, "Available Physical:"},
    {"avPhys", "QLineEdit", "frmMemory", {2040, 600, 1455, 285}, ""},
    {"copyright", "QLabel", "Prime", {120, 2160, 1095, 495}, copyrightNotice.data()},
    {"soptBtn", "QPushButton", "Prime", {1200, 2160, 1455, 495}, "Stop !"},
    {"internet", "QLabel", "Prime", {2760, 2160, 1095, 495}, nullptr},
};

QString textOf(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        return label->text();
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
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
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_TRUE(edit->isReadOnly());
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
    const PhysicalMemory memory = queryPhysicalMemory();
    EXPECT_EQ(field(w, "totPhys")->text(), QString::number(memory.total));
    bool ok = false;
    EXPECT_GT(field(w, "avPhys")->text().toULongLong(&ok), 0u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(memory.total, quint64(::sysconf(_SC_PHYS_PAGES)) * quint64(::sysconf(_SC_PAGESIZE)));
}

TEST(MemAvailable, ReadsKibibytesAsBytes) {
    EXPECT_EQ(memAvailableBytes("MemTotal:       24000000 kB\n"
                                "MemFree:        1 kB\n"
                                "MemAvailable:   8388608 kB\n"),
              8ull << 30)
        << "a value above 4 GiB must come whole";
    EXPECT_EQ(memAvailableBytes("MemAvailable: 3 kB\n"), 3072u);
    EXPECT_EQ(memAvailableBytes("XMemAvailable: 3 kB\nMemFree: 1 kB\n"), 0u);
    EXPECT_EQ(memAvailableBytes(""), 0u);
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
                lastPainted = static_cast<QLineEdit*>(o)->text();
            }
            return false;
        }
    } counter;
    field(w, "currentN")->installEventFilter(&counter);
    int passes = 0;
    double start = 0;
    QObject::connect(field(w, "currentN"), &QLineEdit::textChanged, [&] {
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

// The child half of the test below: grabs the window at the scale it was started with.
TEST(HiDpi, GrabForTheParentTest) {
    const QString out = qEnvironmentVariable("TALVENOR_GRAB_OUT");
    if (out.isEmpty()) {
        GTEST_SKIP() << "run by HiDpi.TwiceTheSizeAtScaleTwo";
    }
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
                {QStringLiteral("--gtest_filter=HiDpi.GrabForTheParentTest")});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();

    const QImage two(out);
    ASSERT_FALSE(two.isNull());
    EXPECT_EQ(two.size(), one.size() * 2);
}

} // namespace
} // namespace talvenor::testing

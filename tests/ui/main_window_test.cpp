#include "search/memory_status.h"
#include "search/run_summary.h"
#include "search/search_run.h"
#include "tests/common/test_dir.h"
#include "tests/ui/window_driver.h"
#include "ui/main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include <unistd.h>

namespace talvenor::testing {
namespace {

using Window = InTempDir;
using AtSpi = InTempDir;
using OnX11 = InTempDir;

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

// The window as drawn, in pixels at a font small enough for it: twips / 15 at 96 dots per
// inch, the memory controls relative to their group box.
struct Control {
    const char* name;
    const char* className;
    const char* parent;
    const char* shows; // nullptr: not checked here (the notices have tests of their own)
    QRect pixels;
};
const Control drawn[] = {
    {"lblInfo1", "QLabel", "Prime", "Reals tested:", {8, 8, 73, 17}},
    {"currentN", "talvenor::TextField", "Prime", "", {8, 24, 121, 19}},
    {"lblInfo2", "QLabel", "Prime", "Primes found:", {136, 8, 73, 17}},
    {"totPrime", "talvenor::TextField", "Prime", "", {136, 24, 121, 19}},
    {"frmMemory", "QGroupBox", "Prime", "Memory Status", {8, 56, 249, 73}},
    {"lblTotPhys", "QLabel", "frmMemory", "Total Physical:", {16, 24, 73, 17}},
    {"totPhys", "talvenor::TextField", "frmMemory", "", {16, 40, 105, 19}},
    {"lblAvPhys", "QLabel", "frmMemory", "Available Physical:", {136, 24, 97, 17}},
    {"avPhys", "talvenor::TextField", "frmMemory", "", {136, 40, 97, 19}},
    {"copyright", "QLabel", "Prime", nullptr, {8, 144, 73, 33}},
    {"soptBtn", "QPushButton", "Prime", "Stop !", {80, 144, 97, 33}},
    {"internet", "QLabel", "Prime", nullptr, {184, 144, 73, 33}},
};

TEST_F(Window, ControlsAreTheDrawingInPixels) {
    const AtFontSize small(6);
    MainWindow w;
    EXPECT_EQ(w.layoutScale(), 1.0);
    EXPECT_EQ(w.objectName(), "Prime");
    EXPECT_EQ(w.windowTitle(), "Prime Numbers");
    EXPECT_EQ(w.size(), QSize(266, 185)); // 3990 by 2775 twips
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the window must not be resizable";
    for (const Control& c : drawn) {
        SCOPED_TRACE(c.name);
        auto* widget = w.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), c.className);
        EXPECT_EQ(widget->parentWidget()->objectName(), QLatin1String(c.parent));
        EXPECT_EQ(widget->geometry(), c.pixels);
        if (c.shows != nullptr) {
            EXPECT_EQ(textOf(widget), QLatin1String(c.shows));
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_TRUE(label->wordWrap());
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
            EXPECT_FALSE(label->text().isEmpty());
        }
        if (auto* edit = qobject_cast<TextField*>(widget)) {
            QTest::keyClicks(edit, QStringLiteral("12"));
            EXPECT_EQ(edit->text(), "") << "read-only";
        }
    }
    EXPECT_EQ(w.findChild<QGroupBox*>()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(stopButton(w)->autoDefault());
    EXPECT_FALSE(stopButton(w)->isDefault());
}

// A larger font grows the whole drawing by one factor: every control keeps its place and size
// relative to the window, to the pixel that rounding takes.
TEST_F(Window, ALargerFontGrowsTheDrawingAlike) {
    const AtFontSize large(20);
    MainWindow w;
    const double grown = w.width() / 266.0;
    EXPECT_GT(grown, 1.2);
    EXPECT_NEAR(w.height(), 185 * grown, 1);
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    for (const Control& c : drawn) {
        SCOPED_TRACE(c.name);
        const QRect r = w.findChild<QWidget*>(QLatin1String(c.name))->geometry();
        EXPECT_NEAR(r.x(), c.pixels.x() * grown, 1);
        EXPECT_NEAR(r.y(), c.pixels.y() * grown, 1);
        EXPECT_NEAR(r.width(), c.pixels.width() * grown, 1);
        EXPECT_NEAR(r.height(), c.pixels.height() * grown, 1);
    }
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

// The layout's fit at several fonts is its own test; here the window's labels take it up.
TEST_F(Window, LayoutGrowsWithTheFontSoNoLabelIsCut) {
    for (int points : {6, 20}) {
        SCOPED_TRACE(points);
        const AtFontSize font(points);
        MainWindow w;
        EXPECT_EQ(w.font().pointSize(), points) << "the user's font is kept";
        expectNoLabelClipped(w);
    }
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
// labelled by its own label, read-only and taking no input method. Qt 6.8 makes an interface
// for the window as soon as a child's accessible name is set, and keeps it: asking for one as
// the first child arrives does the same on any Qt (in a process of its own, as ctest runs it).
TEST_F(Window, ScreenReadersSeeAFrameWithLabelledReadOnlyFields) {
    struct AskWhileBuilt : QObject {
        bool asked = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::ChildAdded && !asked &&
                o->metaObject() == &MainWindow::staticMetaObject) {
                asked = true;
                QAccessible::queryAccessibleInterface(o);
            }
            return false;
        }
    } early;
    qApp->installEventFilter(&early);
    MainWindow w;
    qApp->removeEventFilter(&early);
    EXPECT_TRUE(early.asked);
    w.show();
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

// The counters' text events and the window's name reach assistive technology at a pace a
// screen reader can follow, with the text the field holds and the caption on screen, and once
// more when the search ends.
std::vector<QString> counterEvents;
std::vector<QString> nameEvents;  // the window's name as each of its events told it
std::vector<QString> otherEvents; // "Focus soptBtn", "Alert", ... as they came

void recordEvent(QAccessibleEvent* event) {
    const QString name = event->object() ? event->object()->objectName() : QString();
    if (event->type() == QAccessible::TextUpdated && name == QLatin1String("currentN")) {
        counterEvents.push_back(static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted());
    } else if (event->type() == QAccessible::NameChanged && name == QLatin1String("Prime")) {
        nameEvents.push_back(event->accessibleInterface()->text(QAccessible::Name));
        EXPECT_EQ(nameEvents.back(), static_cast<QWidget*>(event->object())->windowTitle())
            << "told as shown";
    } else if (event->type() == QAccessible::Focus) {
        otherEvents.push_back(QLatin1String("Focus ") + name);
    } else if (event->type() == QAccessible::Alert) {
        otherEvents.push_back(QStringLiteral("Alert"));
    }
}

// Runs on a real display with the accessibility bridge on (see CMakeLists.txt): offscreen,
// Qt sends no accessibility events at all.
TEST_F(AtSpi, CounterAndNameEventsGoOutAtAScreenReadersPace) {
    counterEvents.clear();
    nameEvents.clear();
    otherEvents.clear();
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(recordEvent);
    {
        MainWindow w;
        w.show();
        // The bridge finds the accessibility bus through the event loop.
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
            << "needs QT_LINUX_ACCESSIBILITY_ALWAYS_ON and a bus";
        BoxAnswerer boxes;
        int passes = 0;
        double start = 0;
        std::vector<QString> seenAfterTab;
        int namesNotShown = 0; // passes where the name read differed from the caption on screen
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&w);
        onEveryPass(w, [&] {
            namesNotShown += window->text(QAccessible::Name) != w.windowTitle();
            if (++passes == 1) {
                start = clockSeconds();
            } else if (clockSeconds() - start > 1.5) {
                w.requestStop();
            }
        });
        atPass(w, 10, [&] {
            otherEvents.clear();
            QTest::keyClick(field(w, "currentN"), Qt::Key_Tab);
            seenAfterTab = otherEvents;
        });
        w.load();
        // Everything else goes out at once: the focus while searching, the box's alert.
        EXPECT_EQ(seenAfterTab, std::vector<QString>{QStringLiteral("Focus soptBtn")});
        EXPECT_NE(std::find(otherEvents.begin(), otherEvents.end(), QStringLiteral("Alert")),
                  otherEvents.end());
        // Once a second at most while searching, and once at the end.
        const double seconds = clockSeconds() - start;
        EXPECT_GE(counterEvents.size(), 2u);
        EXPECT_LE(double(counterEvents.size()), seconds + 2);
        ASSERT_FALSE(counterEvents.empty());
        EXPECT_EQ(counterEvents.back(), field(w, "currentN")->text()) << "the last count is told";
        // The caption changes on every pass: its name at once, then every 10 s at most, and at
        // the end (the search lasts less than 10 s here).
        EXPECT_LE(nameEvents.size(), 2u);
        ASSERT_FALSE(nameEvents.empty());
        EXPECT_EQ(nameEvents.back(), w.windowTitle()) << "the last caption is told";
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field(w, "currentN"));
        EXPECT_EQ(a->textInterface()->text(0, a->textInterface()->characterCount()),
                  field(w, "currentN")->text())
            << "a query always gets what the field holds";
        EXPECT_EQ(namesNotShown, 0);
        EXPECT_EQ(window->text(QAccessible::Name), w.windowTitle());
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
// is on the tested count; only a search paces what it shows.
TEST_F(Window, ShownAsAPlainWidgetIsSetUpAlike) {
    MainWindow w;
    QWidget* plain = &w;
    plain->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "currentN");
    EXPECT_FALSE(w.paced()) << "a window shown without a search";
    w.showTestedCount(12);
    w.setCaption("Primes - 3 found.");
    EXPECT_EQ(field(w, "currentN")->text(), "12");
    EXPECT_EQ(w.windowTitle(), "Primes - 3 found.") << "no beat to wait for";
}

// Pacing is on from the load until the box that ends the search, and off after.
TEST_F(Window, PacesFromTheLoadUntilTheSummary) {
    MainWindow w;
    std::vector<bool> pacedAtPass;
    bool pacedAtBox = true;
    BoxAnswerer boxes([&](BoxAnswerer::Seen&) { pacedAtBox = w.paced(); });
    EXPECT_FALSE(w.paced());
    atPass(w, 2, [&] { pacedAtPass.push_back(w.paced()); });
    clickStopAt(w, 3);
    w.load();
    EXPECT_EQ(pacedAtPass, std::vector<bool>{true});
    EXPECT_FALSE(pacedAtBox);
    EXPECT_FALSE(w.paced());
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

// A property of the window as the window manager reads it, as xprop prints it.
QString windowProperty(const QWidget& w, const char* name) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(w.winId()), QLatin1String(name)});
    EXPECT_TRUE(xprop.waitForFinished(10000));
    return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

// Runs on the test display with its window manager (see CMakeLists.txt).
TEST_F(OnX11, AsksForATitleBarWithMenuAndCloseBoxOnly) {
    MainWindow w;
    w.centreOnScreen();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // flags, functions, decorations, as Motif defined them
    const QStringList motif =
        windowProperty(w, "_MOTIF_WM_HINTS").section(QLatin1Char('='), 1).split(QLatin1Char(','));
    ASSERT_GE(motif.size(), 3) << motif.join(',').toStdString();
    const auto value = [&](int i) { return motif[i].trimmed().toUInt(nullptr, 0); };
    EXPECT_EQ(value(0) & 3U, 3U) << "both functions and decorations are given";
    const unsigned all = 1U << 0, resize = 1U << 1, move = 1U << 2, minimise = 1U << 3,
                   maximise = 1U << 4, close = 1U << 5;
    EXPECT_EQ(value(1) & (all | resize | minimise | maximise), 0U);
    EXPECT_EQ(value(1) & (move | close), move | close);
    const unsigned decorAll = 1U << 0, handles = 1U << 2, title = 1U << 3, menu = 1U << 4,
                   minimiseBox = 1U << 5, maximiseBox = 1U << 6;
    EXPECT_EQ(value(2) & (decorAll | handles | minimiseBox | maximiseBox), 0U);
    EXPECT_EQ(value(2) & (title | menu), title | menu);
    const QString size = QStringLiteral("%1 by %2").arg(w.width()).arg(w.height());
    const QString normal = windowProperty(w, "WM_NORMAL_HINTS");
    EXPECT_TRUE(normal.contains(QLatin1String("minimum size: ") + size)) << normal.toStdString();
    EXPECT_TRUE(normal.contains(QLatin1String("maximum size: ") + size)) << normal.toStdString();
}

// The window manager tells its frame when it gets to it; the window is centred with it then,
// however late that is.
TEST_F(OnX11, CentredWithTheWindowManagersFrame) {
    MainWindow w;
    w.centreOnScreen();
    w.show();
    const QRect screen = w.screen()->geometry();
    const auto centred = [&] {
        const QRect frame = w.frameGeometry();
        return frame.height() > w.height() &&
               std::abs(frame.center().x() - screen.center().x()) <= 1 &&
               std::abs(frame.center().y() - screen.center().y()) <= 1;
    };
    EXPECT_TRUE(QTest::qWaitFor(centred, 10000))
        << "frame " << w.frameGeometry().width() << "x" << w.frameGeometry().height() << "+"
        << w.frameGeometry().x() << "+" << w.frameGeometry().y();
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

// A screen reader reads the box's text as the box comes up only where no part of it takes
// focus; the style's mouse selection, for copying the text, stays.
TEST_F(Window, TheBoxTextTakesNoFocusAndSelectsAsTheStyleHasIt) {
    MainWindow w;
    QStringList focusable;
    Qt::TextInteractionFlags selection;
    BoxAnswerer boxes([&](BoxAnswerer::Seen& seen) {
        const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->focusPolicy() != Qt::NoFocus) {
                focusable << label->text();
            }
            if (label->text() == seen.text) {
                selection = label->textInteractionFlags();
            }
        }
    });
    clickStopAt(w, 3);
    EXPECT_EQ(w.load(), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(focusable.isEmpty()) << focusable.join(QLatin1String(" | ")).toStdString();
    const auto styled = Qt::TextInteractionFlags(
        w.style()->styleHint(QStyle::SH_MessageBox_TextInteractionFlags, nullptr, nullptr));
    EXPECT_EQ(selection, styled);
}

TEST_F(Window, StopAfterThreePassesShowsTheirCounts) {
    MainWindow w;
    BoxAnswerer boxes;
    boxes.window = &w;
    clickStopAt(w, 3);
    EXPECT_EQ(w.load(), 0);

    EXPECT_EQ(field(w, "currentN")->text(), "3");
    EXPECT_EQ(field(w, "totPrime")->text(), "2");
    EXPECT_EQ(w.caption().last(), "Primes - 2 found.");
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

// Counts the paint events of a window's widgets, and runs an action inside the next one.
class Paints : public QObject {
public:
    explicit Paints(const QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    ~Paints() override { qApp->removeEventFilter(this); }
    int count = 0;
    std::function<void()> inNext;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() &&
            static_cast<QWidget*>(o)->window() == &window_) {
            ++count;
            if (inNext) {
                std::exchange(inNext, {})();
            }
        }
        return false;
    }

private:
    const QWidget& window_;
};

// The window system's close as Qt before 6.8 hands on a Wayland compositor's (QWindow::close),
// arriving in the middle of a paint (its plugin reads the compositor's events while a paint
// waits for a free buffer) or between two passes; and, where closes come from the queue, between
// two passes alone. The native window outlives the paint, nothing is painted once the close has
// begun, not even the paint the window asks itself for once a frame, and the box and the block
// come as for any close.
TEST_F(Window, TheWindowSystemsCloseWaitsForThePaintAndPaintsNothingMore) {
    const struct {
        const char* name;
        SystemClose closes;
        bool inAPaint;
    } cases[] = {
        {"from the queue, in a paint", SystemClose::fromTheQueue, true},
        {"from the queue, between passes", SystemClose::fromTheQueue, false},
        {"at once, between passes", SystemClose::atOnce, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow w(c.closes);
        BoxAnswerer boxes;
        boxes.window = &w;
        bool closed = false;
        QObject::connect(&w, &MainWindow::closed, [&] { closed = true; });
        Paints paints(w);
        bool nativeThroughThePaint = false;
        int paintsAfterTheClose = -1;
        const auto closeNow = [&] {
            w.windowHandle()->close();
            nativeThroughThePaint = w.windowHandle()->handle() != nullptr;
            const int before = paints.count;
            w.update();
            QEvent request(QEvent::UpdateRequest); // what the window posts itself once a beat
            QCoreApplication::sendEvent(&w, &request);
            paintsAfterTheClose = paints.count - before;
        };
        atPass(w, 3, [&] {
            if (c.inAPaint) {
                paints.inNext = closeNow;
                w.update();
            } else {
                closeNow();
            }
        });
        EXPECT_EQ(w.load(), 0);

        EXPECT_EQ(nativeThroughThePaint, c.closes == SystemClose::fromTheQueue);
        EXPECT_EQ(paintsAfterTheClose, 0);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_FALSE(boxes.boxes[0].windowVisible);
        const std::vector<std::string> lines = crlfLines(readFile());
        ASSERT_GT(lines.size(), 9u);
        EXPECT_EQ(lines.back(), "*/");
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.windowHandle()->handle(), nullptr) << "the close took the native window";
        EXPECT_TRUE(closed);
        const int before = paints.count;
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&w, &request);
        EXPECT_EQ(paints.count, before) << "a closed window paints nothing";
    }
}

// A close that waits for the event queue stops every paint at once, outside a search too, and
// is carried out by the queue.
TEST_F(Window, ACloseThatWaitsIsCarriedOutByTheQueueAndNothingIsPaintedMeanwhile) {
    MainWindow w(SystemClose::fromTheQueue);
    bool closed = false;
    QObject::connect(&w, &MainWindow::closed, [&] { closed = true; });
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Paints paints(w);
    const auto paintNow = [&] {
        const int before = paints.count;
        w.update();
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&w, &request);
        return paints.count - before;
    };
    ASSERT_GT(paintNow(), 0) << "a paint the window asks for, before the close";
    w.windowHandle()->close();
    EXPECT_TRUE(w.isVisible()) << "noted, not carried out";
    EXPECT_TRUE(w.stopRequested());
    EXPECT_FALSE(closed);
    EXPECT_EQ(paintNow(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    EXPECT_FALSE(w.isVisible());
}

// The summary box is up after Stop; the window system closes the window behind it, as Qt
// before 6.8 hands on a Wayland compositor's close (QWindow::close), which gets past the box's
// modality. The window takes no close while the box is up: the box stays to be answered, the
// block comes after the answer, and the window stays until it is closed again. (Other closes
// Qt refuses itself while the box is up, which e2e.close_behind_box sees with Qt 6.8.)
TEST_F(Window, ACloseBehindTheBoxIsRefusedAndTheBoxStays) {
    MainWindow w(SystemClose::fromTheQueue);
    bool closed = false;
    QObject::connect(&w, &MainWindow::closed, [&] { closed = true; });
    bool boxStayed = false;
    bool windowStayed = false;
    std::string fileAfterTheClose;
    BoxAnswerer boxes([&](BoxAnswerer::Seen&) {
        QWidget* box = QApplication::activeModalWidget();
        w.windowHandle()->close();
        QCoreApplication::processEvents(); // a close that waits for the queue gets it
        boxStayed = box->isVisible() && QApplication::activeModalWidget() == box;
        windowStayed = w.isVisible() && w.windowHandle()->handle() != nullptr;
        fileAfterTheClose = readFile();
    });
    clickStopAt(w, 3);
    EXPECT_EQ(w.load(), 0);

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxStayed);
    EXPECT_TRUE(windowStayed);
    EXPECT_EQ(crlfLines(fileAfterTheClose).size(), 3u + 2u) << "no block before the answer";
    EXPECT_EQ(crlfLines(readFile()).size(), 3u + 2u + 9u) << "the block after it";
    EXPECT_FALSE(closed);
    EXPECT_TRUE(w.isVisible()) << "Stop leaves the window open";
    w.windowHandle()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    EXPECT_EQ(boxes.boxes.size(), 1u);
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

// While only beats paint them, the counters' texts are the counts after every pass.
TEST_F(Window, CountersShowTheCountsOfEveryPass) {
    MainWindow w;
    BoxAnswerer boxes;
    constexpr int passes = 3000;
    const std::vector<int> primes = sievePrimes(5 + 2 * passes);
    int pass = 0;
    int wrong = 0;
    onEveryPass(w, [&] {
        ++pass;
        const auto found =
            std::upper_bound(primes.begin(), primes.end(), 5 + 2 * pass) - primes.begin() - 3;
        if (field(w, "currentN")->text() != QString::number(pass) ||
            field(w, "totPrime")->text() != QString::number(found)) {
            ++wrong;
        }
        if (pass == passes) {
            w.requestStop();
        }
    });
    w.load();
    EXPECT_EQ(pass, passes);
    EXPECT_EQ(wrong, 0);
}

// The inside of a field's frame (whose colour follows the focus) as the screen shows it now,
// from what its window last put there; and as the field would draw it now.
QRect insideTheFrame(const QWidget* field) {
    return field->rect().adjusted(4, 4, -4, -4);
}
QImage onScreen(const QWidget* field) {
    const QRect inside = insideTheFrame(field).translated(field->mapTo(field->window(), QPoint()));
    return field->screen()
        ->grabWindow(field->window()->winId(), inside.x(), inside.y(), inside.width(),
                     inside.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
QImage drawnNow(QWidget* field) {
    return field->grab(insideTheFrame(field)).toImage().convertToFormat(QImage::Format_RGB32);
}

// Every pass writes the fields, but the screen is painted once a beat at most (the pacing's
// own test counts beats on a set clock); here the window takes it up: the counts are seen
// moving, and what the screen shows behind the box is the last count. A search may end just
// after a beat painted its last count anyway: four searches, ended at different moments.
TEST_F(Window, PaintsAtTheDisplaysPaceNotOnEveryPass) {
    for (const double seconds : {0.2, 0.25, 0.3, 0.35}) {
        SCOPED_TRACE(seconds);
        MainWindow w;
        QImage shown, last;
        BoxAnswerer boxes([&](BoxAnswerer::Seen&) {
            QCoreApplication::processEvents();
            shown = onScreen(field(w, "currentN"));
            last = drawnNow(field(w, "currentN"));
        });
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                paints += e->type() == QEvent::Paint;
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
            } else if (clockSeconds() - start > seconds) {
                w.requestStop();
            }
        });
        w.load();
        const double frames =
            (clockSeconds() - start) * std::clamp(w.screen()->refreshRate(), 30.0, 240.0);
        EXPECT_GE(counter.paints, 2) << "the counts must be seen moving";
        EXPECT_LE(counter.paints, frames + 5);
        EXPECT_LE(counter.paints, passes);
        ASSERT_FALSE(last.isNull());
        EXPECT_EQ(shown, last) << "the screen does not show the last count, "
                               << field(w, "currentN")->text().toStdString();
    }
}

// The main loop's poll is let through once a beat while searching: a descriptor watched on
// the main thread is served within a few beats then, and by plain event processing after.
TEST_F(Window, DescriptorsWatchedOnTheMainThreadAreServed) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    QSocketNotifier notifier(pipeEnds[0], QSocketNotifier::Read);
    int served = 0;
    bool servedWhileSearching = false;
    MainWindow w;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char byte = 0;
        EXPECT_EQ(::read(pipeEnds[0], &byte, 1), 1);
        ++served;
        servedWhileSearching = servedWhileSearching || w.paced();
    });
    const auto poke = [&] { EXPECT_EQ(::write(pipeEnds[1], "x", 1), 1); };
    BoxAnswerer boxes;
    double writtenAt = 0;
    double waited = 0;
    atPass(w, 20, [&] {
        poke();
        writtenAt = clockSeconds();
    });
    // Until it is served, or for far longer than a few frames.
    onEveryPass(w, [&] {
        if (writtenAt > 0) {
            waited = clockSeconds() - writtenAt;
            if (served > 0 || waited > 10) {
                w.requestStop();
            }
        }
    });
    w.load();
    EXPECT_TRUE(servedWhileSearching) << "not served in " << waited << " s of searching";
    EXPECT_LT(waited, 2.0);

    poke();
    const double deadline = clockSeconds() + 10;
    while (served < 2 && clockSeconds() < deadline) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(served, 2) << "not served after the search";
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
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

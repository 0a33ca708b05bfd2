/*
 * Holds TextField to the behaviour of a read-only QLineEdit: first by comparing the pixels of both
 * widgets, then by sending the field mouse, key, menu, focus and input method events, and then by
 * querying its accessible text interface. The event tests share a fixture that shows the field
 * between two buttons, focused, holding the same seven digits and with the clipboard cleared. The
 * TextFieldAccessible tests build a field of their own, and the boundary tests among them compare
 * the answers with tables of expected spans. The tests that need an accessibility bridge or a
 * primary selection come last and use the fixture under a second name.
 */
#include "ui/text_field.h"
#include "ui/text_field_accessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace talvenor::testing {
namespace {

// The window's counter size at 96 dots per inch, and a count as it shows one.
constexpr QSize fieldSize(121, 19);
// All seven digits differ, so a selected piece tells its own position: "345" can only be
// characters 2 to 5. The length counts too, since 7 is the end position in the tables and key
// tests below.
const QString count = QStringLiteral("1234567");

// The style strategy lets Qt skip shaping such as kerning where the script does not need it. The
// line edit and the field must both get this font, or the pixel comparison would measure the fonts
// and not the drawing.
QFont countFont() {
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// How many pixels differ by more than a shade in any channel.
int differingPixels(const QImage& a, const QImage& b) {
    // The loops take their bounds from a, so with another size the pixels of b could be read out
    // of range. Unequal sizes count as one more than all the pixels of a: 121 by 19 gives 2300,
    // far over the 3 that the caller allows.
    if (a.size() != b.size()) {
        return a.width() * a.height() + 1;
    }
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // One channel is enough, and a pixel counts once however many of its channels differ.
            // The limit itself still passes: 200 against 208 is equal, 200 against 209 differs.
            if (std::abs(qRed(p) - qRed(q)) > 8 || std::abs(qGreen(p) - qGreen(q)) > 8 ||
                std::abs(qBlue(p) - qBlue(q)) > 8) {
                ++differing;
            }
        }
    }
    return differing;
}

struct Look {
    const char* style; // nullptr: the application's own
    const char* text;
    bool focused;
    // As QLineEdit::setSelection takes them: a negative length selects backwards from the start
    // and leaves the cursor at the lower end. 25 and -24 select characters 1 to 25 with the cursor
    // at 1; a length of 0 only places the cursor.
    int selectionStart, selectionLength;
};

const Look looks[] = {
    {"Fusion", "", false, 0, 0},
    {"Fusion", "1234567", false, 0, 0},
    {"Fusion", "1234567", true, 0, 0},
    {"Fusion", "1234567", true, 2, 3},
    {"Windows", "", false, 0, 0},
    {"Windows", "1234567", false, 0, 0},
    {"Windows", "1234567", true, 0, 0},
    {"Windows", "1234567", true, 0, 7},
    {nullptr, "1234567", true, 1, 4},
    // Wider than the field: scrolled to the cursor at its end, or back to a selection's start.
    {"Fusion", "1234567890123456789012345", true, 25, 0},
    {"Fusion", "1234567890123456789012345", true, 25, -24},
};

// Side by side in one window, as the counters sit in theirs; each is grabbed with the focus
// on it or on neither.
TEST(TextField, LooksLikeAReadOnlyLineEditOfTheSameSizeAndText) {
    for (const Look& look : looks) {
        // A std::string must not be made from a null pointer, so the row without a style needs a
        // name here.
        SCOPED_TRACE(std::string(look.style ? look.style : "default") + " '" + look.text + "'" +
                     (look.focused ? " focused" : "") + " selection " +
                     std::to_string(look.selectionStart) + "+" +
                     std::to_string(look.selectionLength));
        // QWidget::setStyle does not take ownership. The style is declared before the window so
        // that it is destroyed after the widgets that use it.
        std::unique_ptr<QStyle> style(look.style ? QStyleFactory::create(look.style) : nullptr);
        // The factory returns null for a name it does not know. Null is accepted only in a row
        // that asks for no style, where the widgets keep the application's own.
        ASSERT_TRUE(style || !look.style);
        QWidget window;
        auto* edit = new QLineEdit(&window);
        auto* field = new TextField(&window);
        // Takes the focus in the unfocused rows, so that neither of the compared widgets has it.
        auto* elsewhere = new QPushButton(QStringLiteral("x"), &window);
        edit->setReadOnly(true);
        for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(field)}) {
            if (style) {
                w->setStyle(style.get());
            }
            w->setFont(countFont());
        }
        edit->setGeometry(QRect(QPoint(0, 0), fieldSize));
        field->setGeometry(QRect(QPoint(0, 30), fieldSize));
        elsewhere->setGeometry(0, 60, 20, 20);
        edit->setText(QString::fromLatin1(look.text));
        field->setText(QString::fromLatin1(look.text));
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        QImage images[2];
        // Only one widget in a window can have the focus, so a focused row gives it to each in
        // turn and grabs that one before moving on.
        for (int i = 0; i < 2; ++i) {
            QWidget* w = i == 0 ? static_cast<QWidget*>(edit) : field;
            (look.focused ? w : elsewhere)->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return w->hasFocus() == look.focused; }, 5000));
            // Set after the focus has settled, because a TextField drops its selection when the
            // focus leaves it. For the same reason it is set again in the second round and not
            // once before the loop.
            edit->setSelection(look.selectionStart, look.selectionLength);
            field->setSelection(look.selectionStart, look.selectionLength);
            // Brings both grabs to one pixel format without alpha, so that only colour is
            // compared.
            images[i] = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        // Allows 3 of the 2299 pixels of a 121 by 19 grab to be off, on top of the shade each
        // pixel is allowed.
        EXPECT_LE(differingPixels(images[0], images[1]), 3);
        EXPECT_EQ(field->sizeHint(), edit->sizeHint());
        EXPECT_EQ(field->minimumSizeHint(), edit->minimumSizeHint());
        // Stops at the first look that fails: the file names are fixed, so a later failure would
        // overwrite the pair of images that shows this one.
        if (::testing::Test::HasFailure()) {
            images[0].save(QStringLiteral("look-line-edit.png"));
            images[1].save(QStringLiteral("look-field.png"));
            return;
        }
    }
}

// A field shown on its own in an active window, so that it can hold the focus.
class ShownField : public ::testing::Test {
protected:
    // A failed ASSERT in here keeps the test body from running, so the tests may rely on an active
    // window and a focused field.
    void SetUp() override {
        auto* layout = new QHBoxLayout(&window);
        // Qt's tab order follows the order in which the widgets are created, so before, field,
        // after must be made in this order for the Tab test.
        before = new QPushButton(QStringLiteral("before"), &window);
        field = new TextField(&window);
        after = new QPushButton(QStringLiteral("after"), &window);
        layout->addWidget(before);
        layout->addWidget(field);
        layout->addWidget(after);
        field->setFont(countFont());
        field->setText(count);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
        // The tests compare the clipboard with an exact text or with nothing, so what an earlier
        // test copied must be gone.
        QGuiApplication::clipboard()->clear();
    }

    // Halfway across character i.
    QPoint at(int i) const { return field->characterRect(i).center(); }
    // The gap between characters i - 1 and i.
    QPoint before_(int i) const { return field->characterRect(i).topLeft() + QPoint(0, 2); }

    // The first button is the one that changed, the second set those still held after the event: a
    // move during a drag passes NoButton and LeftButton, a release LeftButton and NoButton.
    // sendEvent handles the event before it returns, so the result can be checked on the next
    // line.
    void send(QEvent::Type type, QPoint where, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, where, field->mapToGlobal(where), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(field, &event);
    }

    // Owns the layout and the three widgets below, which are its children and go with it; the
    // pointers must not be deleted.
    QWidget window;
    QPushButton* before = nullptr;
    TextField* field = nullptr;
    QPushButton* after = nullptr;
};

TEST_F(ShownField, DoubleClickSelectsTheNumber) {
    QTest::mouseDClick(field, Qt::LeftButton, {}, at(3));
    EXPECT_EQ(field->selectedText(), count);
}

// The space at index 2 parts the words. Index 4 is the middle digit of "345", so the selection has
// to grow both ways from the pointer, and the second double click has to replace the first
// selection.
TEST_F(ShownField, DoubleClickSelectsTheWordUnderThePointer) {
    field->setText(QStringLiteral("12 345"));
    QTest::mouseDClick(field, Qt::LeftButton, {}, at(4));
    EXPECT_EQ(field->selectedText(), "345");
    QTest::mouseDClick(field, Qt::LeftButton, {}, at(0));
    EXPECT_EQ(field->selectedText(), "12");
}

TEST_F(ShownField, DragSelectsFromPressToRelease) {
    // Presses land in the gaps between characters, so the anchor is exact: from gap 1 to gap 3 lie
    // characters 1 and 2, "23", and to gap 5 characters 1 to 4, "2345".
    send(QEvent::MouseButtonPress, before_(1), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, before_(3), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(field->selectedText(), "23") << "follows the pointer";
    send(QEvent::MouseMove, before_(5), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, before_(5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(field->selectedText(), "2345");
    // A move with no button held, as a pointer passing over sends it. It must not extend the
    // selection to "23456".
    send(QEvent::MouseMove, before_(6), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(field->selectedText(), "2345") << "the drag ended with the release";
    send(QEvent::MouseButtonPress, before_(2), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, before_(2), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(field->hasSelectedText()) << "a click drops the selection";
}

struct KeySelection {
    const char* keys;
    std::vector<QKeyCombination> presses;
    const char* selected;
};

TEST_F(ShownField, KeysSelectAsInALineEdit) {
    // Shows where the cursor goes as well as what is selected: Left after Ctrl+A puts it at 0, so
    // the Shift+Right that follows selects "1". At either end a Shift+arrow pointing outwards
    // selects nothing.
    const KeySelection cases[] = {
        {"Home, Shift+Right twice",
         {Qt::Key_Home, Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right},
         "12"},
        {"End, Shift+Left", {Qt::Key_End, Qt::SHIFT | Qt::Key_Left}, "7"},
        {"End, Shift+Home", {Qt::Key_End, Qt::SHIFT | Qt::Key_Home}, "1234567"},
        {"Home, Right, Shift+End",
         {Qt::Key_Home, Qt::Key_Right, Qt::SHIFT | Qt::Key_End},
         "234567"},
        {"Ctrl+A", {Qt::CTRL | Qt::Key_A}, "1234567"},
        {"Ctrl+A, Left", {Qt::CTRL | Qt::Key_A, Qt::Key_Left}, ""},
        {"Ctrl+A, Left, Shift+Right",
         {Qt::CTRL | Qt::Key_A, Qt::Key_Left, Qt::SHIFT | Qt::Key_Right},
         "1"},
        {"Home, Shift+Left", {Qt::Key_Home, Qt::SHIFT | Qt::Key_Left}, ""},
        {"End, Shift+Right", {Qt::Key_End, Qt::SHIFT | Qt::Key_Right}, ""},
    };
    for (const KeySelection& c : cases) {
        SCOPED_TRACE(c.keys);
        // Clears the selection but does not set the cursor to a known place. Each row therefore
        // starts with Home, End or Ctrl+A, and a new row must do so too to stay independent of the
        // one before.
        field->deselect();
        for (QKeyCombination key : c.presses) {
            QTest::keyClick(field, key.key(), key.keyboardModifiers());
        }
        EXPECT_EQ(field->selectedText(), c.selected);
    }
}

struct KeyMove {
    const char* keys;
    std::vector<QKeyCombination> presses;
    int cursor;
};

// An arrow with a selection ends it at the selection's edge on that side, whichever way it was
// made, as in a line edit under X11 and the desktops' keyboard schemes.
TEST_F(ShownField, ArrowsEndASelectionAtItsEdge) {
    // After End and three times Shift+Left the anchor is at 7 and the cursor at 4. Right then goes
    // to 7, not 5, and Left stays at 4 instead of moving on to 3. Without a selection an arrow
    // moves by one and stops at 0 and 7.
    const KeyMove cases[] = {
        {"End, Shift+Left three times, Right",
         {Qt::Key_End, Qt::SHIFT | Qt::Key_Left, Qt::SHIFT | Qt::Key_Left, Qt::SHIFT | Qt::Key_Left,
          Qt::Key_Right},
         7},
        {"End, Shift+Left three times, Left",
         {Qt::Key_End, Qt::SHIFT | Qt::Key_Left, Qt::SHIFT | Qt::Key_Left, Qt::SHIFT | Qt::Key_Left,
          Qt::Key_Left},
         4},
        {"Home, Shift+Right three times, Right",
         {Qt::Key_Home, Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right,
          Qt::SHIFT | Qt::Key_Right, Qt::Key_Right},
         3},
        {"Home, Shift+Right three times, Left",
         {Qt::Key_Home, Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right,
          Qt::SHIFT | Qt::Key_Right, Qt::Key_Left},
         0},
        {"Ctrl+A, Right", {Qt::CTRL | Qt::Key_A, Qt::Key_Right}, 7},
        {"Home, Right, Right", {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right}, 2},
        {"End, Right", {Qt::Key_End, Qt::Key_Right}, 7},
        {"Home, Left", {Qt::Key_Home, Qt::Key_Left}, 0},
    };
    for (const KeyMove& c : cases) {
        SCOPED_TRACE(c.keys);
        field->deselect();
        for (QKeyCombination key : c.presses) {
            QTest::keyClick(field, key.key(), key.keyboardModifiers());
        }
        EXPECT_EQ(field->cursorPosition(), c.cursor);
        EXPECT_FALSE(field->hasSelectedText());
    }
}

TEST_F(ShownField, CtrlCCopiesTheSelection) {
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    // Sends the platform's own key binding for Copy. End and twice Shift+Left have selected
    // characters 5 to 7, "67".
    QTest::keySequence(field, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "67");
}

TEST_F(ShownField, ContextMenuCopiesAndSelectsAll) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at(2), field->mapToGlobal(at(2)));
    // Must return while the menu is still open. A handler that ran the menu in an event loop of
    // its own would hold the test here until someone closed it.
    QApplication::sendEvent(field, &event);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // The actions are found by object name and must be children of the menu, so renaming them in
    // the field breaks this test and not the build.
    QAction* copy = menu->findChild<QAction*>(QStringLiteral("edit-copy"));
    QAction* all = menu->findChild<QAction*>(QStringLiteral("select-all"));
    ASSERT_TRUE(copy && all);
    EXPECT_FALSE(copy->isEnabled()) << "nothing is selected yet";
    EXPECT_TRUE(all->isEnabled());
    all->trigger();
    menu->close();
    EXPECT_EQ(field->selectedText(), count);

    // The caller owns a menu made this way. It is built anew because the selection has changed:
    // Copy is now enabled, and Select All is not, with everything selected already.
    std::unique_ptr<QMenu> again(field->createContextMenu());
    QAction* copyNow = again->findChild<QAction*>(QStringLiteral("edit-copy"));
    ASSERT_TRUE(copyNow->isEnabled());
    EXPECT_FALSE(again->findChild<QAction*>(QStringLiteral("select-all"))->isEnabled());
    copyNow->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), count);
}

TEST_F(ShownField, ANewTextDropsTheSelection) {
    field->selectAll();
    field->setText(QStringLiteral("1234568"));
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(field->cursorPosition(), 7);
    // With no selection Copy must leave the clipboard alone, so it still holds the nothing that
    // SetUp left there.
    QTest::keySequence(field, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "") << "nothing left to copy";
}

// What the window does with a new count on every pass: the digits written into the text as it
// is, the selection dropped and the cursor at the end as for a new text; nothing painted and
// nothing told to assistive technology (the window does both at its own pace), and a copy of
// the text taken before, as the window keeps the last one told, left as it was.
const struct QuietCount {
    const char* before;
    int selectionStart, selectionLength;
    // The rows reach both ends of the 32-bit range. The longest text is "-2147483648", eleven
    // characters with its sign.
    std::int32_t count;
    const char* after;
} quietCounts[] = {
    {"1234567", 2, 3, 1234568, "1234568"},  // the same length
    {"999", 0, 3, 1000, "1000"},            // one digit more
    {"1000", 4, -2, 999, "999"},            // one fewer, selected backwards
    {"", 0, 0, 7, "7"},                     // the first
    {"12", 0, 0, 2147483647, "2147483647"}, // the largest
    {"5", 0, 1, -2147483647 - 1, "-2147483648"},
    {"42", 1, 0, 0, "0"},
};

TEST_F(ShownField, ACountSetQuietlyIsStoredAndNotPainted) {
    // Counts the paint events on their way to the field and returns false, so the field still gets
    // them and paints as usual.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    field->installEventFilter(&paints);
    for (const QuietCount& c : quietCounts) {
        SCOPED_TRACE(c.before);
        field->setText(QLatin1String(c.before));
        field->setSelection(c.selectionStart, c.selectionLength);
        // Lets the repaints asked for by setText and setSelection happen now, before the count is
        // read; otherwise they would be blamed on the quiet call.
        QCoreApplication::processEvents();
        const int paintsBefore = paints.count;
        // QString shares its data between copies until one is written to, so this copy may use the
        // same buffer as the field. Digits written in place without detaching first would show up
        // here as well.
        const QString kept = field->text();

        field->setCountQuietly(c.count);
        // A repaint that was only scheduled arrives here, so the check below catches that as well
        // as a direct one.
        QCoreApplication::processEvents();
        EXPECT_EQ(field->text(), QLatin1String(c.after));
        EXPECT_EQ(field->cursorPosition(), int(std::strlen(c.after)));
        EXPECT_FALSE(field->hasSelectedText());
        EXPECT_EQ(kept, QLatin1String(c.before)) << "a copy taken before changed with it";
        EXPECT_EQ(paints.count, paintsBefore) << "painted";
        QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(field)->textInterface();
        EXPECT_EQ(text->text(0, text->characterCount()), QLatin1String(c.after))
            << "a query gets what the field holds";
        // Proves that the filter does see paints and that the field can still be repainted;
        // without this the unchanged count above could mean nothing.
        field->update();
        QCoreApplication::processEvents();
        EXPECT_GT(paints.count, paintsBefore) << "painted when asked";
        // Has to be grabbed before the same text is set in the ordinary way, so that the image
        // shows what the quiet call alone left to draw.
        const QImage quiet = field->grab().toImage();
        field->setText(QLatin1String(c.after));
        EXPECT_EQ(quiet, field->grab().toImage()) << "drawn otherwise than the same new text";
    }
    field->removeEventFilter(&paints);
}

TEST_F(ShownField, TakesTheFocusByTabAndByClick) {
    // SetUp leaves the focus on the field, so it must first go elsewhere for Tab to bring it in.
    before->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), count) << "Tab selects all, as into a line edit";
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_FALSE(field->hasSelectedText()) << "leaving drops the selection";
    QTest::mouseClick(field, Qt::LeftButton, {}, at(1));
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(ShownField, EnterAndEscapeGoOnToTheWindow) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        // The event is built by hand to read its accepted flag afterwards. Qt passes a key that a
        // widget ignores on to its parent, which is how the window gets Enter and Escape; a field
        // that accepted them would swallow them.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(field, &press);
        EXPECT_FALSE(press.isAccepted()) << key;
    }
    QTest::keyClicks(field, QStringLiteral("9x"));
    EXPECT_EQ(field->text(), count) << "read-only";
}

// The focused field never tells the input method of a new text, nor says it takes input.
TEST_F(ShownField, NoInputMethodTraffic) {
    EXPECT_FALSE(field->testAttribute(Qt::WA_InputMethodEnabled));
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImSurroundingText | Qt::ImCursorPosition);
    QCoreApplication::sendEvent(field, &query);
    EXPECT_FALSE(query.value(Qt::ImEnabled).toBool());
    // A query left unanswered has an invalid value, which is told apart here from an empty text
    // given as an answer.
    EXPECT_FALSE(query.value(Qt::ImSurroundingText).isValid());

    struct QueryCounter : QObject {
        int queries = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            queries += e->type() == QEvent::InputMethodQuery;
            return false;
        }
    } counter;
    // Installed only after the query sent by hand above, which would otherwise be counted.
    field->installEventFilter(&counter);
    int cursorMoves = 0;
    QObject::connect(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged,
                     [&] { ++cursorMoves; });
    // Each text gets its own turn of the event loop, so that a query put off until later would be
    // delivered and counted.
    for (int i = 0; i < 100; ++i) {
        field->setText(QString::number(i));
        QCoreApplication::processEvents();
    }
    // Selection and cursor also change by keys, a way that does not go through setText.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(counter.queries, 0);
    EXPECT_EQ(cursorMoves, 0);
}

// The accessible text interface, on the texts a counter holds, with the caret after the
// third character. Qt's own offsets: -1 is the end, -2 the caret.
using Span = std::pair<int, int>;
// Chosen so that offsets meaning the same place must answer alike: in the tables below the column
// for -2 equals that for 3, those for -1 and 12 equal that for 7, and -3 answers as 0 does.
constexpr int caret = 3;
constexpr int offsets[] = {-3, -2, -1, 0, 3, 6, 7, 12}; // before, caret, end, start, middle,
                                                        // last character, length, past it

struct Boundary {
    QAccessible::TextBoundaryType type;
    Around where;
    // Entry i is the answer for offsets[i], so a change to the order or number of offsets means
    // changing every row. A span holds its first character and the one past its last.
    Span expected[std::size(offsets)];
};

// Nothing is told as an empty span at the end of the text where the search ran out: 0 before the
// start, 7 after the end. The 7 is the length of both texts tested, so a text of another length
// needs tables of its own.
constexpr Span none{0, 0}, atEnd{7, 7};

// Where the boundary takes the text whole: all of it at any offset, nothing before or after.
void addWholeText(std::vector<Boundary>& rows, QAccessible::TextBoundaryType type) {
    for (const auto& [where, span] :
         {std::pair(Around::At, Span{0, 7}), std::pair(Around::Before, none),
          std::pair(Around::After, atEnd)}) {
        Boundary row{type, where, {}};
        std::fill(std::begin(row.expected), std::end(row.expected), span);
        rows.push_back(row);
    }
}

// One line, one sentence, one paragraph.
void addOneLine(std::vector<Boundary>& rows) {
    for (QAccessible::TextBoundaryType type :
         {QAccessible::SentenceBoundary, QAccessible::ParagraphBoundary, QAccessible::LineBoundary,
          QAccessible::NoBoundary}) {
        addWholeText(rows, type);
    }
}

// "1234567": one word
std::vector<Boundary> onACount() {
    // At offset 3 of "1234567" the character is {3, 4}, "4", with {2, 3} before it and {4, 5}
    // after. At offset 7 there is no character, so the answer there is empty, while the one before
    // it is {6, 7}.
    std::vector<Boundary> rows = {
        {QAccessible::CharBoundary,
         Around::At,
         {{0, 1}, {3, 4}, atEnd, {0, 1}, {3, 4}, {6, 7}, atEnd, atEnd}},
        {QAccessible::CharBoundary,
         Around::Before,
         {none, {2, 3}, {6, 7}, none, {2, 3}, {5, 6}, {6, 7}, {6, 7}}},
        {QAccessible::CharBoundary,
         Around::After,
         {{1, 2}, {4, 5}, atEnd, {1, 2}, {4, 5}, atEnd, atEnd, atEnd}},
    };
    addWholeText(rows, QAccessible::WordBoundary);
    addOneLine(rows);
    return rows;
}

// "123 567": words and the space between them
std::vector<Boundary> onTwoWords() {
    // The space is a unit of its own: at offset 3 the answer is {3, 4}, with {0, 3} before and {4,
    // 7} after. Unlike a character, a word is still found at the end: offset 7 and those past it
    // count as in the last word, so the unit before them is the space.
    std::vector<Boundary> rows = {
        {QAccessible::CharBoundary,
         Around::At,
         {{0, 1}, {3, 4}, atEnd, {0, 1}, {3, 4}, {6, 7}, atEnd, atEnd}},
        {QAccessible::WordBoundary,
         Around::At,
         {{0, 3}, {3, 4}, {4, 7}, {0, 3}, {3, 4}, {4, 7}, {4, 7}, {4, 7}}},
        {QAccessible::WordBoundary,
         Around::Before,
         {none, {0, 3}, {3, 4}, none, {0, 3}, {3, 4}, {3, 4}, {3, 4}}},
        {QAccessible::WordBoundary,
         Around::After,
         {{3, 4}, {4, 7}, atEnd, {3, 4}, {4, 7}, atEnd, atEnd, atEnd}},
    };
    addOneLine(rows);
    return rows;
}

const char* whereName(Around where) {
    return where == Around::At ? "at" : where == Around::Before ? "before" : "after";
}

QString ask(QAccessibleTextInterface* text, int offset, QAccessible::TextBoundaryType type,
            Around where, Span& span) {
    switch (where) {
    case Around::At:
        return text->textAtOffset(offset, type, &span.first, &span.second);
    case Around::Before:
        return text->textBeforeOffset(offset, type, &span.first, &span.second);
    case Around::After:
        return text->textAfterOffset(offset, type, &span.first, &span.second);
    }
    return {};
}

void expectAnswers(const QString& shown, const std::vector<Boundary>& rows) {
    TextField field;
    field.setText(shown);
    // Must follow setText, which puts the cursor at the end; then -2 would mean 7 and not 3.
    field.setSelection(caret, 0);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&field);
    ASSERT_NE(a, nullptr);
    QAccessibleTextInterface* text = a->textInterface();
    ASSERT_NE(text, nullptr);
    for (const Boundary& b : rows) {
        for (std::size_t i = 0; i < std::size(offsets); ++i) {
            SCOPED_TRACE(::testing::Message()
                         << '"' << shown.toStdString() << "\" boundary " << b.type << ' '
                         << whereName(b.where) << " offset " << offsets[i]);
            // No right answer holds -2, so an interface that leaves the span unset fails instead
            // of passing by luck.
            Span span{-2, -2};
            const QString answer = ask(text, offsets[i], b.type, b.where, span);
            EXPECT_EQ(span, b.expected[i]);
            // The text and the span must agree with each other: {4, 7} on "123 567" has to come
            // with "567".
            EXPECT_EQ(answer, shown.mid(span.first, span.second - span.first));
        }
    }
}

TEST(TextFieldAccessible, TextAroundAnyOffsetForEveryBoundary) {
    expectAnswers(count, onACount());
    expectAnswers(QStringLiteral("123 567"), onTwoWords());
}

TEST(TextFieldAccessible, AnEmptyFieldAnswersEmptyEverywhere) {
    TextField field;
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&field)->textInterface();
    // Only the boundary types and directions of these rows are used; their spans are for seven
    // characters, and here each one must be {0, 0}.
    for (const Boundary& b : onACount()) {
        for (int offset : offsets) {
            SCOPED_TRACE(::testing::Message() << "boundary " << b.type << ' ' << whereName(b.where)
                                              << " offset " << offset);
            Span span{-2, -2};
            EXPECT_EQ(ask(text, offset, b.type, b.where, span), "");
            EXPECT_EQ(span, Span(0, 0));
        }
    }
    EXPECT_EQ(text->characterCount(), 0);
    // An end of -1 stands for the end of the text, here 0.
    EXPECT_EQ(text->text(0, -1), "");
    Span run{-2, -2};
    text->attributes(0, &run.first, &run.second);
    EXPECT_EQ(run, Span(0, 0));
}

TEST(TextFieldAccessible, AttributeRunsCoverTheWholeText) {
    TextField field;
    field.setText(count);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&field)->textInterface();
    // Runs from one before the text to one past its length of 7. The text has a single format, so
    // the run is the whole of it even for offsets outside.
    for (int offset = -1; offset <= 8; ++offset) {
        SCOPED_TRACE(offset);
        Span run{-2, -2};
        text->attributes(offset, &run.first, &run.second);
        EXPECT_EQ(run, Span(0, 7));
    }
}

TEST(TextFieldAccessible, ReadOnlySingleLineTextWithTheLiveCount) {
    TextField field;
    field.setText(count);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&field);
    EXPECT_EQ(a->role(), QAccessible::EditableText);
    const QAccessible::State state = a->state();
    EXPECT_TRUE(state.readOnly);
    EXPECT_FALSE(state.editable);
    EXPECT_FALSE(state.multiLine);
    EXPECT_TRUE(state.focusable);
    EXPECT_TRUE(state.selectableText);
    QAccessibleTextInterface* text = a->textInterface();
    // The interface was fetched before this text was set, so the answers below have to be read
    // from the field at each call and not from a copy kept since.
    field.setText(QStringLiteral("1234568"));
    EXPECT_EQ(text->text(0, text->characterCount()), "1234568");
    EXPECT_EQ(a->text(QAccessible::Value), "1234568");
    EXPECT_EQ(text->cursorPosition(), 7);
    // The first argument is the index of the selection and the others are start and end, not start
    // and length as in the field's own setSelection: 2 to 5 is "345".
    text->setSelection(0, 2, 5);
    EXPECT_EQ(field.selectedText(), "345");
    Span selected;
    text->selection(0, &selected.first, &selected.second);
    EXPECT_EQ(selected, Span(2, 5));
    EXPECT_EQ(text->selectionCount(), 1);
    field.setText(count);
    EXPECT_EQ(text->selectionCount(), 0) << "a new text drops the selection";
}

TEST(TextFieldAccessible, CharacterRectsRunLeftToRightInsideTheField) {
    TextField field;
    field.resize(fieldSize);
    field.setFont(countFont());
    field.setText(count);
    field.show();
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&field)->textInterface();
    QRect previous;
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const QRect r = text->characterRect(i);
        ASSERT_FALSE(r.isEmpty());
        // The accessible rectangles are in screen coordinates, so the field's own rectangle is
        // mapped to the screen first.
        EXPECT_TRUE(QRect(field.mapToGlobal(QPoint(0, 0)), field.size()).contains(r));
        if (i > 0) {
            // QRect::right() is the last column inside the rectangle, so neighbours may share one
            // column through rounding: after a character 7 wide at 10, the next may start at 16.
            EXPECT_GE(r.left(), previous.right());
        }
        // A quarter of the way in, the point lies inside character i and is also nearer to its
        // left edge than to its right, so finding the character or the nearest gap both give i.
        EXPECT_EQ(text->offsetAtPoint(QPoint(r.left() + r.width() / 4, r.center().y())), i);
        previous = r;
    }
    EXPECT_TRUE(text->characterRect(7).isNull());
}

// Where the window system has a primary selection (X11): run on the end-to-end display.
using OnDisplay = ShownField;

std::vector<QString> textEvents; // what each text event inserted

// Where a screen reader listens (run on the end-to-end display, with the bridge on): a new text
// is told, a count set quietly is not.
TEST_F(OnDisplay, ACountSetQuietlyIsToldToNobody) {
    // Qt delivers no accessibility updates until this is true, and the empty lists checked below
    // would then prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
        << "needs QT_LINUX_ACCESSIBILITY_ALWAYS_ON and a bus";
    textEvents.clear();
    const QAccessible::UpdateHandler previous =
        QAccessible::installUpdateHandler([](QAccessibleEvent* e) {
            if (e->type() == QAccessible::TextUpdated) {
                textEvents.push_back(static_cast<QAccessibleTextUpdateEvent*>(e)->textInserted());
            }
        });
    for (const QuietCount& c : quietCounts) {
        SCOPED_TRACE(c.before);
        field->setText(QLatin1String(c.before));
        // Exactly one event for each new text, also for an empty one and for a text equal to what
        // the field holds: the first row sets the digits SetUp has already set, and the third sets
        // the "1000" that the second stored quietly.
        EXPECT_EQ(textEvents, std::vector<QString>{QLatin1String(c.before)}) << "a new text";
        textEvents.clear();
        field->setCountQuietly(c.count);
        QCoreApplication::processEvents();
        EXPECT_TRUE(textEvents.empty()) << "told of a quiet count";
    }
    // The loop above uses EXPECT and not ASSERT, which would return early and leave this test's
    // handler installed for the tests after it.
    QAccessible::installUpdateHandler(previous);
}

TEST_F(OnDisplay, ASelectionGoesToThePrimarySelectionAsFromALineEdit) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection()) {
        GTEST_SKIP() << "no primary selection on " << QGuiApplication::platformName().toStdString();
    }
    QTest::mouseDClick(field, Qt::LeftButton, {}, at(2));
    EXPECT_EQ(clipboard->text(QClipboard::Selection), count) << "by the mouse";
    // End drops the double click's selection and puts the cursor at 7, so Shift+Left selects just
    // the last digit.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text(QClipboard::Selection), "7") << "by the keyboard";
    EXPECT_EQ(clipboard->text(QClipboard::Clipboard), "") << "only Copy fills the clipboard";
}

} // namespace
} // namespace talvenor::testing

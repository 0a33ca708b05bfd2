/*
 * Draws one line of read-only text in the style's line edit frame and lets it be selected and
 * copied by key, mouse or menu. Setting the text only marks the layout as stale through laidOut_;
 * laidOutLine builds it again when a paint, a click or a character's place needs it. The selection
 * is the pair anchor_ and cursor_, both kept between 0 and the text's size, so a change of text
 * has to set them too. Painting also settles scroll_, which positionAt and characterRect read, so
 * that points are matched to the text as last painted.
 */
#include "ui/text_field.h"

#include "search/decimal.h"
#include "ui/announce.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <utility>

namespace talvenor {

namespace {

// The line edit's own inner margins around its text, in pixels.
constexpr int horizontalMargin = 2;
constexpr int verticalMargin = 1;

bool isSpace(const QString& text, int i) {
    return text.at(i).isSpace();
}

} // namespace

TextSpan wordAt(const QString& text, int i) {
    const int size = int(text.size());
    // The character at i decides which kind of run is sought, so i must be a valid index. In "12
    // files", i = 1 gives {0, 2}, i = 2 the single space {2, 3}, and i = 5 gives {3, 8}.
    const bool space = isSpace(text, i);
    TextSpan word{i, i + 1};
    while (word.start > 0 && isSpace(text, word.start - 1) == space) {
        --word.start;
    }
    while (word.end < size && isSpace(text, word.end) == space) {
        ++word.end;
    }
    return word;
}

TextField::TextField(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAttribute(Qt::WA_MacShowFocusRect);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
}

void TextField::setText(const QString& text) {
    // The old text is kept for announceText, which comes last: by then the text, the cursor and
    // the layout flag are those of the new text, for whatever reads the field in answer.
    const QString before = std::exchange(text_, text);
    // As a line edit: a new text drops the selection and puts the cursor at its end.
    anchor_ = cursor_ = int(text_.size());
    laidOut_ = false;
    update();
    announceText(this, before, text_);
}

void TextField::setCountQuietly(std::int32_t count) {
    char digits[12];
    const auto size = static_cast<qsizetype>(writeDecimal(count, digits));
    // The size changes only when the number of characters does: from 999 to 1000 it grows from 3
    // to 4, while from 1000 to 1001 the four are overwritten.
    if (text_.size() != size) {
        text_.resize(size); // in its own storage, unless another string shares it
    }
    QChar* out = text_.data();
    for (qsizetype i = 0; i < size; ++i) {
        out[i] = QLatin1Char(digits[i]);
    }
    // A count that has lost a digit would otherwise leave the cursor past the end of the text.
    anchor_ = cursor_ = int(size);
    laidOut_ = false;
}

QString TextField::selectedText() const {
    return text_.mid(selectionStart(), selectionLength());
}

void TextField::setSelection(int start, int length) {
    const int size = int(text_.size());
    // The two ends are clamped apart, the second one reckoned from the start as it was asked for:
    // on a text of 5, start -2 with length 4 selects 0 to 2, and start 3 with length 10 selects 3
    // to 5. A negative length puts the cursor before the anchor, which selectionStart and
    // selectionLength allow for.
    anchor_ = std::clamp(start, 0, size);
    cursor_ = std::clamp(start + length, 0, size);
    update();
}

void TextField::selectAll() {
    anchor_ = 0;
    cursor_ = int(text_.size());
    update();
}

void TextField::deselect() {
    anchor_ = cursor_;
    update();
}

void TextField::copy() const {
    if (hasSelectedText()) {
        QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Clipboard);
    }
}

// Where the window system has a primary selection (X11), what is selected is offered there.
void TextField::copyToSelectionClipboard() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Called where the user selects by key, mouse or menu. setSelection and selectAll do not call
    // it, so code that selects leaves alone what the user last selected elsewhere.
    if (hasSelectedText() && clipboard->supportsSelection()) {
        clipboard->setText(selectedText(), QClipboard::Selection);
    }
}

QMenu* TextField::createContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    // What follows the tab is shown in the menu's shortcut column but binds no key; the keys
    // themselves are handled in keyPressEvent.
    QAction* copyAction = menu->addAction(QStringLiteral("&Copy") + QLatin1Char('\t') +
                                              QKeySequence(QKeySequence::Copy).toString(),
                                          this, &TextField::copy);
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    copyAction->setEnabled(hasSelectedText());
    menu->addSeparator();
    QAction* all = menu->addAction(QStringLiteral("Select All") + QLatin1Char('\t') +
                                       QKeySequence(QKeySequence::SelectAll).toString(),
                                   this, [this] {
                                       selectAll();
                                       copyToSelectionClipboard();
                                   });
    all->setObjectName(QStringLiteral("select-all"));
    all->setEnabled(!text_.isEmpty() && selectionLength() != text_.size());
    return menu;
}

void TextField::initStyleOption(QStyleOptionFrame* option) const {
    // Comes first, as it sets the rectangle and the state itself and would overwrite what the
    // lines below put there.
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
    option->features = QStyleOptionFrame::None;
}

// The same measures as a line edit's, so that layouts and styles treat the field alike.
QSize TextField::sizeHint() const {
    ensurePolished();
    const QFontMetrics metrics(font());
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    // With small icons of 16 the floor is max(14, 16 - 2) = 14, so a font 17 high decides: 17 + 2
    // * 1 = 19, before the style adds its frame.
    const int h = std::max(metrics.height(), std::max(14, iconSize - 2)) + 2 * verticalMargin;
    const int w = metrics.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * horizontalMargin;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

QSize TextField::minimumSizeHint() const {
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    const int h = metrics.height() + std::max(2 * verticalMargin, metrics.leading());
    const int w = metrics.maxWidth() + 2 * horizontalMargin;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

// Laid out only when it is needed, for a paint or a click, not on every new text.
QTextLine TextField::laidOutLine() const {
    // The layout depends on the text, the font and the direction: whatever changes one of them has
    // to clear laidOut_, or the old line is drawn again.
    if (!laidOut_) {
        layout_.setText(text_);
        layout_.setFont(font());
        QTextOption option = layout_.textOption();
        option.setTextDirection(layoutDirection());
        // Without this flag spaces at the end would not count in naturalTextWidth, by which
        // scrollToCursor tells whether the text fits.
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout_.setTextOption(option);
        layout_.setCacheEnabled(true);
        layout_.beginLayout();
        // The line is given no width, so a long text is not wrapped but runs on, to be scrolled.
        layout_.createLine();
        layout_.endLayout();
        laidOut_ = true;
    }
    return layout_.lineAt(0);
}

// The line the text sits on: the style's contents rectangle, less the line edit's margins,
// the text centred upright in it and aligned left.
QRect TextField::lineRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QFontMetrics metrics = fontMetrics();
    const int height = std::max(metrics.boundingRect(text_).height(), metrics.height());
    // The + 1 puts an odd pixel above the text: a line of 17 in a height of 20 leaves 3, and (3 +
    // 1) / 2 puts 2 above and 1 below.
    const int top = r.y() + (r.height() - height + 1) / 2;
    return {r.x() + horizontalMargin, top, r.width() - 2 * horizontalMargin, height};
}

void TextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const QRect clip = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    painter.setClipRect(clip);

    const QTextLine line = laidOutLine();
    const QRect where = lineRect();
    // Has to run before topLeft is worked out, which uses the scroll_ it sets.
    scrollToCursor(line, where.width());
    // Keeps the baseline where the font's ascent puts it, as a line edit does.
    const QPoint topLeft =
        where.topLeft() - QPoint(scroll_, qRound(line.ascent()) - fontMetrics().ascent());
    const QPalette pal = palette();
    painter.setPen(pal.text().color());
    QList<QTextLayout::FormatRange> selections;
    if (hasSelectedText()) {
        QTextLayout::FormatRange range;
        range.start = selectionStart();
        range.length = selectionLength();
        range.format.setBackground(pal.brush(QPalette::Highlight));
        range.format.setForeground(pal.brush(QPalette::HighlightedText));
        selections.append(range);
    }
    // Read-only: no caret is drawn.
    layout_.draw(&painter, topLeft, selections, clip);
}

QRect TextField::characterRect(int offset) const {
    const QTextLine line = laidOutLine();
    const QRect where = lineRect();
    const int size = int(text_.size());
    if (offset < 0 || offset >= size) {
        return {};
    }
    const int left = qRound(line.cursorToX(offset));
    const int right = qRound(line.cursorToX(offset + 1));
    return {where.x() - scroll_ + left, where.y(), std::max(1, right - left), where.height()};
}

// A text wider than the field scrolls as a line edit's does: the cursor stays in view, and
// no room is left after the text's end.
void TextField::scrollToCursor(const QTextLine& line, int width) const {
    // For example, width 100, a text 250 wide and the cursor at its end: used is 251, cursorX 250,
    // and scroll_ goes from 0 to 250 - 100 + 1 = 151, which shows the cursor at 99, the last
    // pixel. Moved back to 40, the cursor is left of the view, and scroll_ becomes 40.
    const int used = qRound(line.naturalTextWidth()) + 1;
    const int cursorX = qRound(line.cursorToX(cursor_));
    if (used <= width) {
        scroll_ = 0;
    } else if (cursorX - scroll_ >= width) {
        scroll_ = cursorX - width + 1;
    } else if (cursorX - scroll_ < 0 && scroll_ < used) {
        scroll_ = cursorX;
    } else if (used - scroll_ < width) {
        // The text got shorter or the field wider, and room is left after the end. With used 201,
        // width 100 and scroll_ 151 only 50 pixels are filled, so scroll_ goes back to 102.
        scroll_ = used - width + 1;
    } else {
        scroll_ = std::max(0, scroll_);
    }
}

int TextField::positionAt(QPoint point) const {
    const QTextLine line = laidOutLine();
    // Undoes the shift made in painting: with the line starting at 5 and scroll_ at 151, a point
    // at 30 is at 176 in the text. A point beyond the text gives its nearer end.
    const int x = point.x() - lineRect().x() + scroll_;
    return line.xToCursor(x, QTextLine::CursorBetweenCharacters);
}

void TextField::moveCursor(int position, bool mark) {
    // The clamp lets keyPressEvent ask for cursor_ + 1 or cursor_ - 1 without looking for the ends
    // itself.
    cursor_ = std::clamp(position, 0, int(text_.size()));
    if (!mark) {
        anchor_ = cursor_;
    }
    update();
}

bool TextField::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The keys the field acts on are its own while it has the focus, as a line edit's are.
        auto* key = static_cast<QKeyEvent*>(event);
        // Once accepted here, the key comes to keyPressEvent as a plain key press, even if the
        // window has a shortcut on it. The moves by one character are not claimed, so a shortcut
        // on those goes first.
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll ||
            key == QKeySequence::MoveToStartOfLine || key == QKeySequence::MoveToEndOfLine ||
            key == QKeySequence::SelectStartOfLine || key == QKeySequence::SelectEndOfLine) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::InputMethodQuery: {
        // Nothing to type into: every question from the input method gets "not enabled".
        auto* query = static_cast<QInputMethodQueryEvent*>(event);
        if (query->queries() & Qt::ImEnabled) {
            query->setValue(Qt::ImEnabled, false);
        }
        query->accept();
        return true;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

QVariant TextField::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled) {
        return false;
    }
    return {};
}

void TextField::keyPressEvent(QKeyEvent* event) {
    const int size = int(text_.size());
    if (event == QKeySequence::SelectAll) {
        selectAll();
        copyToSelectionClipboard();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::MoveToStartOfLine ||
               event == QKeySequence::MoveToStartOfBlock) {
        moveCursor(0, false);
    } else if (event == QKeySequence::MoveToEndOfLine || event == QKeySequence::MoveToEndOfBlock) {
        moveCursor(size, false);
    } else if (event == QKeySequence::SelectStartOfLine ||
               event == QKeySequence::SelectStartOfBlock) {
        moveCursor(0, true);
        copyToSelectionClipboard();
    } else if (event == QKeySequence::SelectEndOfLine || event == QKeySequence::SelectEndOfBlock) {
        moveCursor(size, true);
        copyToSelectionClipboard();
    } else if (event == QKeySequence::MoveToNextChar) {
        // With a selection, the cursor goes to its end rather than one further.
        moveCursor(hasSelectedText() ? selectionStart() + selectionLength() : cursor_ + 1, false);
    } else if (event == QKeySequence::MoveToPreviousChar) {
        moveCursor(hasSelectedText() ? selectionStart() : cursor_ - 1, false);
    } else if (event == QKeySequence::SelectNextChar) {
        moveCursor(cursor_ + 1, true);
        copyToSelectionClipboard();
    } else if (event == QKeySequence::SelectPreviousChar) {
        moveCursor(cursor_ - 1, true);
        copyToSelectionClipboard();
    } else {
        // Enter, Escape and the rest go on to the window, as they do from a read-only line edit.
        event->ignore();
        return;
    }
    event->accept();
}

void TextField::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Shift keeps the anchor, so that the click extends the selection from there; a plain click
    // sets both ends at the pointer, for a drag to stretch.
    moveCursor(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
    dragging_ = true;
}

void TextField::mouseMoveEvent(QMouseEvent* event) {
    // A double-click clears dragging_, so a pointer that slips before the button is let go does
    // not change the word's selection.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        moveCursor(positionAt(event->position().toPoint()), true);
    }
}

void TextField::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        copyToSelectionClipboard();
    }
}

// Selects the word under the pointer.
void TextField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || text_.isEmpty()) {
        return;
    }
    // A click past the end gives the text's size, one more than the last index wordAt takes: on
    // "12 files" 8 becomes 7, and the word is {3, 8}.
    const int at = std::min(positionAt(event->position().toPoint()), int(text_.size()) - 1);
    const TextSpan word = wordAt(text_, at);
    anchor_ = word.start;
    cursor_ = word.end;
    dragging_ = false;
    update();
    copyToSelectionClipboard();
}

void TextField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createContextMenu();
    // popup returns while the menu is still open, so the menu is left to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TextField::focusInEvent(QFocusEvent* event) {
    // Tabbing in selects the whole text, as it does in a line edit.
    if ((event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
         event->reason() == Qt::ShortcutFocusReason) &&
        !hasSelectedText()) {
        selectAll();
    }
    update();
    QWidget::focusInEvent(event);
}

void TextField::focusOutEvent(QFocusEvent* event) {
    // A menu opening or another window coming to the front keeps the selection: the context menu's
    // Copy acts on it after the focus has gone.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        deselect();
    }
    update();
    QWidget::focusOutEvent(event);
}

void TextField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        // The stored line was made with the old font and direction. updateGeometry then makes the
        // layout around the field ask for its size hints again.
        laidOut_ = false;
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace talvenor

/*
 * Presents a TextField to screen readers through Qt's text interface. It keeps no text or offsets
 * of its own: questions are put to the field when they are asked, and a reader's changes to the
 * selection or the cursor go back to it. Those about the text at, before or after an offset meet
 * in answer, which resolves Qt's special offsets and has textSpan find the piece; textSpan itself
 * works on a plain string and needs no widget.
 */
#include "ui/text_field_accessible.h"

#include <QAccessibleWidget>

#include <algorithm>

namespace talvenor {

namespace {

// Read-only, one line, selectable: a counter that a screen reader reads but never types into.
class TextFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role is the one a line edit has; state() then says that this text cannot be edited.
    explicit TextFieldAccessible(TextField* field)
        : QAccessibleWidget(field, QAccessible::EditableText) {}

    TextField* field() const { return static_cast<TextField*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            // The cast matters: with two base classes, the text interface lies at another address
            // than the start of the object, and the caller turns the void* straight back into a
            // QAccessibleTextInterface*.
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.multiLine = false;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return field()->text();
        }
        return QAccessibleWidget::text(t);
    }

    // The text interface, always on the text the field holds now.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // There is one selection at most, at index 0; any other index leaves both offsets at 0.
        if (selectionIndex == 0 && field()->hasSelectedText()) {
            *startOffset = field()->selectionStart();
            *endOffset = *startOffset + field()->selectionLength();
        }
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override {
        // The field holds a single selection, so adding one replaces what was selected. The
        // interface gives an end, the field wants a length: 3 to 8 becomes start 3, length 5.
        field()->setSelection(startOffset, endOffset - startOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0) {
            field()->deselect();
        }
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0) {
            field()->setSelection(startOffset, endOffset - startOffset);
        }
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    // A selection of length 0 puts anchor and cursor at the same place, so what was selected is
    // dropped.
    void setCursorPosition(int position) override { field()->setSelection(position, 0); }

    QString text(int startOffset, int endOffset) const override {
        const QString& all = field()->text();
        const int size = int(all.size());
        if (endOffset < 0 || endOffset > size) {
            endOffset = size;
        }
        // Comes after the end is settled, since the end is its upper limit. On "1234", 2 to -1
        // gives "34", and 3 to 1 has its start drawn back to 1 and gives an empty string.
        startOffset = std::clamp(startOffset, 0, endOffset);
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(field()->text().size()); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override {
        return answer(offset, boundaryType, Around::Before, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override {
        return answer(offset, boundaryType, Around::After, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        return answer(offset, boundaryType, Around::At, startOffset, endOffset);
    }

    QRect characterRect(int offset) const override {
        // The end of the text, as -1 resolves to, has no character: the field answers with a null
        // rectangle, which is passed on without being moved to screen coordinates.
        const QRect local = field()->characterRect(resolved(offset));
        return local.isNull() ? QRect()
                              : QRect(field()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = field()->mapFromGlobal(point);
        // Inside the field but beyond the text, the nearest position is given; -1 is for points
        // outside the field.
        return field()->rect().contains(local) ? field()->positionAt(local) : -1;
    }
    void scrollToSubstring(int, int) override {} // one short line, always in view

    // One run of the field's own font over the whole text, wherever it is asked.
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        const QFont font = field()->font();
        return QStringLiteral("font-family:\"%1\";font-size:%2pt;")
            .arg(font.family())
            .arg(font.pointSize());
    }

private:
    // Qt's own offsets: -1 is the end of the text, -2 the caret.
    int resolved(int offset) const {
        // Other offsets pass as they are, even those outside the text: textSpan clamps them and
        // the field's characterRect checks them.
        switch (offset) {
        case -1:
            return characterCount();
        case -2:
            return cursorPosition();
        default:
            return offset;
        }
    }

    QString answer(int offset, QAccessible::TextBoundaryType boundaryType, Around where,
                   int* startOffset, int* endOffset) const {
        const QString& all = field()->text();
        const TextSpan span = textSpan(all, resolved(offset), boundaryType, where);
        *startOffset = span.start;
        *endOffset = span.end;
        return all.mid(span.start, span.end - span.start);
    }
};

} // namespace

TextSpan textSpan(const QString& text, int offset, QAccessible::TextBoundaryType boundary,
                  Around where) {
    const int size = int(text.size());
    const int at = std::clamp(offset, 0, size);
    // Returns before the word case, as wordAt needs at least one character.
    if (size == 0) {
        return {};
    }
    switch (boundary) {
    case QAccessible::CharBoundary:
        switch (where) {
        case Around::At:
            // On "1234", At 4 is the empty span {4, 4}, since no character stands there; Before 4
            // is {3, 4}, After 2 is {3, 4} and After 3 is {4, 4}.
            return at < size ? TextSpan{at, at + 1} : TextSpan{size, size};
        case Around::Before:
            return at > 0 ? TextSpan{at - 1, at} : TextSpan{0, 0};
        case Around::After:
            return at + 1 < size ? TextSpan{at + 1, at + 2} : TextSpan{size, size};
        }
        break;
    case QAccessible::WordBoundary: {
        // At the end, the last word is the one at hand: what a reader's caret sits after.
        const TextSpan here = wordAt(text, std::min(at, size - 1));
        switch (where) {
        case Around::At:
            return here;
        case Around::Before:
            // A run of spaces counts as a word of its own: in "12 files", the word before offset 8
            // is the space {2, 3}, not "12", and so is the word after offset 0.
            return here.start > 0 ? wordAt(text, here.start - 1) : TextSpan{0, 0};
        case Around::After:
            return here.end < size ? wordAt(text, here.end) : TextSpan{size, size};
        }
        break;
    }
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary:
    case QAccessible::NoBoundary:
        break;
    }
    // One line, one sentence: there is nothing before or after it.
    switch (where) {
    case Around::At:
        return {0, size};
    case Around::Before:
        return {0, 0};
    case Around::After:
        return {size, size};
    }
    return {};
}

// Makes a new object on each call, for the caller to own or hand on.
QAccessibleInterface* textFieldAccessible(TextField* field) {
    return new TextFieldAccessible(field);
}

} // namespace talvenor

#pragma once

#include <QTextLayout>
#include <QWidget>

#include <cstdint>

class QMenu;
class QStyleOptionFrame;

namespace talvenor {

// A piece of a one-line text, from start up to end.
struct TextSpan {
    int start = 0;
    int end = 0;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The word that holds position i of a text (0 <= i < its size): the run of spaces, or of other
// characters, around it. What a double-click selects and what a screen reader reads as a word.
TextSpan wordAt(const QString& text, int i);

// A one-line read-only text field that looks and selects as a read-only line edit does, but
// whose setText only stores the text and asks for a repaint: the text is laid out when it is
// painted, and nothing is told to the input method, to signals or to layouts.
class TextField : public QWidget {
    Q_OBJECT

public:
    explicit TextField(QWidget* parent = nullptr);

    // Tells assistive technology of the change, as a line edit does.
    void setText(const QString& text);
    // A count's digits written into the text as it is, with no new string and without telling
    // or asking for a repaint: for a caller that does both at a pace of its own.
    void setCountQuietly(std::int32_t count);
    const QString& text() const { return text_; }

    bool hasSelectedText() const { return anchor_ != cursor_; }
    QString selectedText() const;
    int selectionStart() const { return std::min(anchor_, cursor_); }
    int selectionLength() const { return std::abs(cursor_ - anchor_); }
    int cursorPosition() const { return cursor_; }
    void setSelection(int start, int length);
    void selectAll();
    void deselect();
    void copy() const;

    // Where a character is drawn, and which cursor position a point is nearest, in the
    // field's own coordinates.
    QRect characterRect(int offset) const;
    int positionAt(QPoint point) const;

    // The context menu's actions (Copy, Select All); the caller owns it.
    QMenu* createContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void initStyleOption(QStyleOptionFrame* option) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    QTextLine laidOutLine() const;
    QRect lineRect() const;
    void scrollToCursor(const QTextLine& line, int width) const;
    void moveCursor(int position, bool mark);
    void copyToSelectionClipboard() const;

    QString text_;
    int anchor_ = 0; // the selection runs from the anchor to the cursor
    int cursor_ = 0;
    bool dragging_ = false;
    mutable QTextLayout layout_;
    mutable bool laidOut_ = false;
    mutable int scroll_ = 0; // how far the text is scrolled left, as last painted
};

} // namespace talvenor

#pragma once

#include <QAccessible>
#include <QString>

namespace talvenor {

// A piece of a one-line text, from start up to end, as a screen reader asks for it.
struct TextSpan {
    int start = 0;
    int end = 0;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

enum class Around { At, Before, After };

// The character, word (a run of spaces or of other characters) or whole line at, before or
// after an offset of a one-line text. Offsets outside the text are taken at its nearer end;
// whatever is asked, the answer comes in one pass over the text.
TextSpan textSpan(const QString& text, int offset, QAccessible::TextBoundaryType boundary,
                  Around where);

// Makes Qt give every TextField its own accessible interface; safe to call more than once.
void installTextFieldAccessible();

} // namespace talvenor

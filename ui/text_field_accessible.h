#pragma once

#include "ui/text_field.h"

#include <QAccessible>
#include <QString>

namespace talvenor {

enum class Around { At, Before, After };

// The character, word (see wordAt) or whole line at, before or after an offset of a one-line
// text. Offsets outside the text are taken at its nearer end; whatever is asked, the answer
// comes in one pass over the text.
TextSpan textSpan(const QString& text, int offset, QAccessible::TextBoundaryType boundary,
                  Around where);

// The field as a screen reader sees it: read-only, one line, selectable text.
QAccessibleInterface* textFieldAccessible(TextField* field);

} // namespace talvenor

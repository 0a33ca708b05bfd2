#pragma once

namespace talvenor {

// Qt tells of a lost display only in a warning (qt_display_texts.h), and the user's logging
// rules (QT_LOGGING_RULES, qtlogging.ini) can turn warnings off before any message handler sees
// them. Bends the user's rules: the warnings and criticals of the categories that may carry that
// word are kept on, and printed only where the rules allow.
//
// Called before the application object is made, and before the handlers that act on those
// words are installed (display_opening.h, display_loss.h), which see every message first.
void keepDisplayWarnings();

} // namespace talvenor

#pragma once

class QObject;
class QString;

namespace talvenor {

// Makes the window a frame to assistive technology, named by its caption. Qt keeps the first
// interface it makes for an object, so this must run before any control is created.
void installWindowAccessibility();

// Tells assistive technology in one event that a field's text went from before to now.
void announceText(QObject* field, const QString& before, const QString& now);

} // namespace talvenor

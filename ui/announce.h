#pragma once

class QObject;
class QString;

namespace talvenor {

// The one place the program tells assistive technology of a change; nothing is sent while no
// assistive technology listens.

// A field's text went from before to now, in one event.
void announceText(QObject* field, const QString& before, const QString& now);

// An object's accessible name changed (what its interface reads now is the new one).
void announceName(QObject* object);

} // namespace talvenor

#pragma once

// gtest prints a failed comparison of QStrings as their text, not as raw bytes. Found by
// argument-dependent lookup, so it lives in Qt's namespace.

#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

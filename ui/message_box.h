#pragma once

#include <QMessageBox>

class QFontMetrics;
class QString;
class QWidget;

namespace talvenor {

// A modal box with an OK button only, its text plain; over parent, or on its own when parent is
// null. Returns once it is answered: with OK, Enter or Escape, or closed by the window system.
// Minimised by Qt's own title bar, it is shown again, still to be answered.
void showMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                    const QString& text);

// Words too wide for width (a long path has no space to wrap at) lose their middle.
QString elideLongWords(const QString& text, const QFontMetrics& metrics, int width);

} // namespace talvenor

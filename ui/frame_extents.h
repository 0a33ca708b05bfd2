#pragma once

#include <QMargins>

class QWidget;

namespace talvenor {

// The frame the window manager will draw around this top-level window, in device pixels,
// asked for before the window is mapped. Empty where the platform cannot tell beforehand.
QMargins requestFrameExtents(QWidget* window);

} // namespace talvenor

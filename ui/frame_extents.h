#pragma once

#include <QMargins>

#include <optional>

class QByteArray;
class QWidget;

namespace talvenor {

// Asks the window manager for the frame it will draw around this top-level window (creating
// the native window, unmapped); the answer comes as a property change, later.
void requestFrameExtents(QWidget* window);

// The frame the window manager has said it draws, in device pixels; none before it has.
std::optional<QMargins> frameExtents(QWidget* window);

// Whether a native event of the window tells that its frame extents changed.
bool isFrameExtentsChange(QWidget* window, const QByteArray& eventType, void* message);

// The hints every X11 window manager reads for a window with a title bar, icon, system menu
// and close box that cannot be minimised, maximised or resized. Call before it is mapped.
void askForFixedFrame(QWidget* window);

} // namespace talvenor

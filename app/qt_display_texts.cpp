#include "app/qt_display_texts.h"

namespace talvenor {

namespace {

// Printed with qWarning (category "default"), alike in the xcb and wayland plugins of Qt 6.4,
// 6.8 and 6.11 (Debian 12, 13 and unstable).
struct LossText {
    std::string_view text;
    LostDisplay display;
};
constexpr LossText lossTexts[] = {
    {"The X11 connection broke", LostDisplay::X11},         // then exit(1)
    {"The Wayland connection broke", LostDisplay::Wayland}, // then _exit(1); or on, while opening
    {"The Wayland connection experienced a fatal error", LostDisplay::Wayland}, // likewise
};

} // namespace

LostDisplay lostDisplayIn(std::string_view message) {
    for (const LossText& loss : lossTexts) {
        if (message.starts_with(loss.text)) {
            return loss.display;
        }
    }
    return LostDisplay::None;
}

bool carriesDisplayLoss(std::string_view category) {
    return category == "default" || category.starts_with("qt.qpa.");
}

} // namespace talvenor

#include "app/wayland_probe.h"

#include "search/unique_fd.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QVersionNumber>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace talvenor {

namespace {

// Seen with Qt 6.4 (Debian 12), not with 6.8 (Debian 13) or 6.11 (unstable); 6.5 to 6.7 not
// tried.
bool qtGoesOnFromAHangUp() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) &&
           QLibraryInfo::version() < QVersionNumber(6, 8);
}

// Where libwayland connects for WAYLAND_DISPLAY: a path, or a name in XDG_RUNTIME_DIR.
std::string socketPath() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    std::string name = display != nullptr && *display != '\0' ? display : "wayland-0";
    if (name.front() == '/') {
        return name;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && *runtime != '\0' ? std::string(runtime) + "/" + name : "";
}

// How long a compositor gets to answer: far more than a round trip takes on a loaded machine.
constexpr int answerMs = 10000;

} // namespace

bool hangsUpOnSync(const std::string& socketPath) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const UniqueFd connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!connection || ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address),
                                 sizeof address) != 0) {
        return false; // not a hang-up: Qt's own connection tells
    }
    // wl_display (object 1) sync (opcode 0), 12 bytes, new wl_callback 2: the compositor
    // answers with its done event.
    const std::uint32_t sync[3] = {1, (12U << 16U) | 0U, 2};
    if (::send(connection.get(), sync, sizeof sync, MSG_NOSIGNAL) != sizeof sync) {
        return errno == EPIPE || errno == ECONNRESET;
    }
    pollfd answer = {connection.get(), POLLIN, 0};
    int ready = 0;
    while ((ready = ::poll(&answer, 1, answerMs)) < 0 && errno == EINTR) {}
    if (ready <= 0) {
        return false; // no word either way
    }
    char byte = 0;
    const ssize_t got = ::recv(connection.get(), &byte, 1, 0);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

bool waylandDisplayHungUp() {
    // A display handed over as WAYLAND_SOCKET is Qt's own connection: no second one to make.
    return qtGoesOnFromAHangUp() && std::getenv("WAYLAND_SOCKET") == nullptr &&
           hangsUpOnSync(socketPath());
}

} // namespace talvenor

#include "app/wayland_probe.h"

#include "tests/common/test_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace talvenor {
namespace {

using WaylandProbe = talvenor::testing::InTempDir;

// A listening socket at "display" in the test's directory, whose one connection is handed to
// what the row does with it.
class Server {
public:
    explicit Server(std::function<void(int)> onClient) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, "display");
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0) {
            ADD_FAILURE() << "no socket to listen on";
            return;
        }
        thread_ = std::thread([this, onClient] {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client >= 0) {
                onClient(client);
                ::close(client);
            }
        });
    }
    ~Server() {
        ::shutdown(listener_, SHUT_RDWR); // an accept still waiting gives up
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listener_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

private:
    int listener_ = -1;
    std::thread thread_;
};

// The compositor's answer to a sync: wl_callback 2's done event, then wl_display's delete_id.
void answerTheSync(int client) {
    std::uint32_t request[3] = {};
    if (::recv(client, request, sizeof request, MSG_WAITALL) != sizeof request) {
        return;
    }
    const std::uint32_t events[6] = {2, (12U << 16U) | 0U, 1, 1, (12U << 16U) | 1U, 2};
    ::send(client, events, sizeof events, MSG_NOSIGNAL);
    char rest = 0;
    ::recv(client, &rest, 1, 0); // until the probe hangs up
}

TEST_F(WaylandProbe, SeesADisplayThatHangsUp) {
    const Server server([](int) {});
    EXPECT_TRUE(hangsUpOnSync((dir_ / "display").string()));
}

TEST_F(WaylandProbe, LetsADisplayThatAnswersBe) {
    const Server server(answerTheSync);
    EXPECT_FALSE(hangsUpOnSync((dir_ / "display").string()));
}

TEST_F(WaylandProbe, LeavesADisplayItCannotReachToQt) {
    EXPECT_FALSE(hangsUpOnSync((dir_ / "nothing-there").string()));
    EXPECT_FALSE(hangsUpOnSync(""));
    EXPECT_FALSE(hangsUpOnSync(std::string(200, 'x'))) << "longer than a socket's path";
}

} // namespace
} // namespace talvenor

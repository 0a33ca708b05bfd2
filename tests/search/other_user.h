#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvenor::testing {

// A user of the test's own: ids that no account needs (the test runs as root and switches to
// them, as setpriv --reuid --regid --groups would), with the supplementary groups given.
struct TestUser {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// Why a test of other users cannot run here, or nothing.
inline std::string whyNoOtherUsers() {
    return ::geteuid() == 0 ? "" : "switching to other users needs root";
}

// A process of its own that goes into a directory, becomes the user, does act and says in a
// line what came of it; it then keeps whatever it holds (descriptors, locks) until this goes.
class AsUser {
public:
    AsUser(const TestUser& who, const std::string& directory, std::function<std::string()> act) {
        int report[2];
        int release[2];
        if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe: " << std::strerror(errno);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            ::close(release[1]);
            // Out of the way of the descriptors of every other such process, which it must not
            // keep open: each ends when its own release pipe closes.
            const int out = ::fcntl(report[1], F_DUPFD_CLOEXEC, 1000);
            const int wait = ::fcntl(release[0], F_DUPFD_CLOEXEC, 1001);
            ::close_range(3, 999, 0);
            ::close_range(1002, ~0U, 0);
            std::string said;
            if (::chdir(directory.c_str()) != 0 ||
                ::setgroups(who.groups.size(), who.groups.data()) != 0 ||
                ::setresgid(who.gid, who.gid, who.gid) != 0 ||
                ::setresuid(who.uid, who.uid, who.uid) != 0 ||
                // As a program started as that user is: its /proc is the user's to read.
                ::prctl(PR_SET_DUMPABLE, 1) != 0) {
                said = std::string("could not become the user: ") + std::strerror(errno);
            } else {
                said = act();
            }
            said += '\n';
            [[maybe_unused]] const ssize_t written = ::write(out, said.data(), said.size());
            char byte;
            while (::read(wait, &byte, 1) > 0) {}
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(release[0]);
        report_ = report[0];
        release_ = release[1];
        if (pid_ < 0) {
            ADD_FAILURE() << "no fork: " << std::strerror(errno);
        }
    }
    ~AsUser() { end(); }
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;

    // What it said, once it has.
    const std::string& said() {
        if (report_ >= 0) {
            char chunk[512];
            ssize_t n;
            while ((n = ::read(report_, chunk, sizeof chunk)) > 0) {
                said_.append(chunk, static_cast<std::size_t>(n));
                if (said_.ends_with('\n')) {
                    break;
                }
            }
            if (said_.ends_with('\n')) {
                said_.pop_back();
            }
            ::close(report_);
            report_ = -1;
        }
        return said_;
    }

    // Lets it go, with all it holds, and waits until it has gone.
    void end() {
        said();
        if (release_ >= 0) {
            ::close(release_);
            release_ = -1;
        }
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int report_ = -1;
    int release_ = -1;
    std::string said_;
};

// Mounts of the test's own, in a mount namespace of the test process, so that none is seen
// elsewhere or outlives it; unmounted as it goes. Needs root.
class PrivateMounts {
public:
    PrivateMounts() {
        ok_ = ::unshare(CLONE_NEWNS) == 0 &&
              ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }
    ~PrivateMounts() {
        for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) {
            ::umount2(it->c_str(), MNT_DETACH);
        }
    }
    PrivateMounts(const PrivateMounts&) = delete;
    PrivateMounts& operator=(const PrivateMounts&) = delete;

    bool ok() const { return ok_; }
    bool tmpfs(const std::string& at) {
        return remember(at, ::mount("talvenor-test", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                                    "size=1m,mode=0755") == 0);
    }
    bool bind(const std::string& from, const std::string& at) {
        return remember(at, ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0);
    }

private:
    bool remember(const std::string& at, bool mounted) {
        if (mounted) {
            mounted_.push_back(at);
        }
        return mounted;
    }
    bool ok_ = false;
    std::vector<std::string> mounted_;
};

} // namespace talvenor::testing

#pragma once

#include <utility>

namespace talvenor {

namespace detail {
// The close that an explicit UniqueFd::close uses; a test may put one in its place that fails.
extern int (*closeFile)(int fd);
} // namespace detail

// Owns one file descriptor and closes it when it goes. Where the close's result matters (a
// write may only fail at the close), close() reports it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Closes and forgets any error: for descriptors only read from, or already failed.
    void reset();

    // Closes; false with errnum set when the close reports an error. The descriptor is gone
    // either way (an interrupted close on Linux has closed it too).
    bool close(int& errnum);

private:
    int fd_ = -1;
};

} // namespace talvenor

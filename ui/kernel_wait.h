#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct io_uring_sqe;
struct io_uring_cqe;

namespace talvenor {

// A wait that the kernel makes in the background while the thread goes on with its work: for
// one of a set of descriptors to have one of its events, or for a time to pass, as poll()
// would wait. Whether it has ended is one load from memory the kernel writes (an io_uring
// completion ring), so a loop may ask on every pass where a system call would cost as much as
// the rest of the pass. The kernel posts an ending on the thread's way back from the kernel:
// a cause on this thread, or one it waited for in a system call (a process waited for), is
// seen by the next question; one on a thread running beside it, once the interrupt that the
// kernel sends reaches this one. For the thread that opened it only.
class KernelWait {
public:
    KernelWait() = default;
    KernelWait(const KernelWait&) = delete;
    KernelWait& operator=(const KernelWait&) = delete;
    ~KernelWait() { close(); }

    // False where the kernel gives no ring (too old, or io_uring switched off or filtered).
    bool open();
    // Gives the wait up; ended() is true from then on.
    void close();
    bool isOpen() const { return ring_ >= 0; }

    // From now on, waits for an event of one of fds (as poll() reads their events) or for the
    // timeout to pass (none when negative; zero ends the wait at once). What an earlier call
    // waited for is given up, so a descriptor closed since then is no longer held.
    void waitFor(std::span<const pollfd> fds, std::chrono::nanoseconds timeout);
    // Ends the wait now: ended() is true until the next waitFor.
    void end() { ended_ = true; }
    // Whether the wait has ended (or is not open).
    bool ended() const {
        return ended_ ||
               std::atomic_ref<std::uint32_t>(*cqTail_).load(std::memory_order_acquire) != cqSeen_;
    }

private:
    void take();
    io_uring_sqe& nextEntry();
    bool submit();

    int ring_ = -1;
    bool ended_ = true;
    void* rings_ = nullptr; // the submission and completion rings, in one mapping or two
    std::size_t ringsSize_ = 0;
    void* cqRing_ = nullptr; // when the kernel maps it apart
    std::size_t cqRingSize_ = 0;
    io_uring_sqe* sqes_ = nullptr;
    std::size_t sqesSize_ = 0;
    std::uint32_t* sqTail_ = nullptr;
    std::uint32_t* sqArray_ = nullptr;
    std::uint32_t sqMask_ = 0;
    std::uint32_t queued_ = 0; // entries written since the last submit
    std::uint32_t* cqHead_ = nullptr;
    std::uint32_t* cqTail_ = nullptr;
    std::uint32_t cqMask_ = 0;
    io_uring_cqe* cqes_ = nullptr;
    std::uint32_t cqSeen_ = 0;         // the completions taken so far
    std::uint64_t nextId_ = 1;         // 0 marks the removals' own answers
    std::vector<std::uint64_t> polls_; // polls that may still be in the kernel
    std::uint64_t timeoutId_ = 0;      // the timeout that may still be, or 0
};

} // namespace talvenor

#include "ui/kernel_wait.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace talvenor {

namespace {

// Room for a wait on this many descriptors: each waitFor queues a removal and an addition for
// every one, and its completions (the removals', those given up, those already ready) must fit
// the completion ring, which the kernel makes twice as long.
constexpr unsigned ringEntries = 128;
constexpr std::size_t maxDescriptors = 40;

void* mapRing(int ring, std::size_t size, off_t what) {
    void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring, what);
    return at == MAP_FAILED ? nullptr : at;
}

template <typename T> T* at(void* base, std::uint32_t offset) {
    return reinterpret_cast<T*>(static_cast<char*>(base) + offset);
}

} // namespace

bool KernelWait::open() {
    if (isOpen()) {
        return true;
    }
    io_uring_params params{};
    const int ring = int(syscall(__NR_io_uring_setup, ringEntries, &params));
    if (ring < 0) {
        return false;
    }
    ring_ = ring;
    const std::size_t sqSize = params.sq_off.array + params.sq_entries * sizeof(std::uint32_t);
    const std::size_t cqSize = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    const bool oneMapping = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
    ringsSize_ = oneMapping ? std::max(sqSize, cqSize) : sqSize;
    rings_ = mapRing(ring, ringsSize_, IORING_OFF_SQ_RING);
    if (!oneMapping) {
        cqRingSize_ = cqSize;
        cqRing_ = mapRing(ring, cqSize, IORING_OFF_CQ_RING);
    }
    sqesSize_ = params.sq_entries * sizeof(io_uring_sqe);
    sqes_ = static_cast<io_uring_sqe*>(mapRing(ring, sqesSize_, IORING_OFF_SQES));
    void* cq = oneMapping ? rings_ : cqRing_;
    if (rings_ == nullptr || cq == nullptr || sqes_ == nullptr ||
        params.sq_entries < 2 * (maxDescriptors + 1) ||
        params.cq_entries < 3 * (maxDescriptors + 1)) {
        close();
        return false;
    }
    sqTail_ = at<std::uint32_t>(rings_, params.sq_off.tail);
    sqArray_ = at<std::uint32_t>(rings_, params.sq_off.array);
    sqMask_ = *at<std::uint32_t>(rings_, params.sq_off.ring_mask);
    cqHead_ = at<std::uint32_t>(cq, params.cq_off.head);
    cqTail_ = at<std::uint32_t>(cq, params.cq_off.tail);
    cqMask_ = *at<std::uint32_t>(cq, params.cq_off.ring_mask);
    cqes_ = at<io_uring_cqe>(cq, params.cq_off.cqes);
    cqSeen_ = *cqHead_;
    return true;
}

void KernelWait::close() {
    if (sqes_ != nullptr) {
        munmap(sqes_, sqesSize_);
    }
    if (cqRing_ != nullptr) {
        munmap(cqRing_, cqRingSize_);
    }
    if (rings_ != nullptr) {
        munmap(rings_, ringsSize_);
    }
    if (ring_ >= 0) {
        ::close(ring_); // what is still waiting in the kernel goes with the ring
    }
    ring_ = -1;
    ended_ = true;
    rings_ = cqRing_ = nullptr;
    sqes_ = nullptr;
    sqTail_ = sqArray_ = cqHead_ = cqTail_ = nullptr;
    cqes_ = nullptr;
    queued_ = 0;
    polls_.clear();
    timeoutId_ = 0;
}

// The completions so far: the requests they answer are out of the kernel.
void KernelWait::take() {
    const std::uint32_t tail =
        std::atomic_ref<std::uint32_t>(*cqTail_).load(std::memory_order_acquire);
    for (std::uint32_t i = *cqHead_; i != tail; ++i) {
        const std::uint64_t id = cqes_[i & cqMask_].user_data;
        std::erase(polls_, id);
        if (id == timeoutId_) {
            timeoutId_ = 0;
        }
    }
    std::atomic_ref<std::uint32_t>(*cqHead_).store(tail, std::memory_order_release);
    cqSeen_ = tail;
}

// A waitFor queues at most two entries a descriptor, which open() saw room for.
io_uring_sqe& KernelWait::nextEntry() {
    const std::uint32_t index = (*sqTail_ + queued_) & sqMask_;
    sqArray_[index] = index;
    ++queued_;
    io_uring_sqe& entry = sqes_[index];
    std::memset(&entry, 0, sizeof entry);
    return entry;
}

// Hands the queued entries to the kernel; false if it did not take them all.
bool KernelWait::submit() {
    if (queued_ == 0) {
        return true;
    }
    const std::uint32_t count = queued_;
    std::atomic_ref<std::uint32_t>(*sqTail_).store(*sqTail_ + count, std::memory_order_release);
    queued_ = 0;
    return syscall(__NR_io_uring_enter, ring_, count, 0, 0, nullptr, 0) == long(count);
}

void KernelWait::waitFor(std::span<const pollfd> fds, std::chrono::nanoseconds timeout) {
    if (!isOpen()) {
        return;
    }
    take();
    // Every earlier request goes, even one on a descriptor listed again: the number may now
    // name another file, and a request holds the file it was made on.
    for (const std::uint64_t id : polls_) {
        io_uring_sqe& entry = nextEntry();
        entry.opcode = IORING_OP_POLL_REMOVE;
        entry.fd = -1;
        entry.addr = id;
    }
    polls_.clear();
    if (timeoutId_ != 0) {
        io_uring_sqe& entry = nextEntry();
        entry.opcode = IORING_OP_TIMEOUT_REMOVE;
        entry.fd = -1;
        entry.addr = timeoutId_;
        timeoutId_ = 0;
    }
    const std::uint64_t first = nextId_;
    ended_ = timeout == std::chrono::nanoseconds::zero() || fds.size() > maxDescriptors;
    if (!ended_) {
        for (const pollfd& fd : fds) {
            if (fd.fd < 0) {
                continue; // poll() passes over it too
            }
            io_uring_sqe& entry = nextEntry();
            entry.opcode = IORING_OP_POLL_ADD;
            entry.fd = fd.fd;
            entry.poll32_events = std::uint16_t(fd.events); // the kernel adds errors and hang-ups
            entry.user_data = nextId_;
            polls_.push_back(nextId_++);
        }
    }
    __kernel_timespec spec{};
    if (!ended_ && timeout > std::chrono::nanoseconds::zero()) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
        spec.tv_sec = seconds.count();
        spec.tv_nsec = (timeout - seconds).count();
        io_uring_sqe& entry = nextEntry();
        entry.opcode = IORING_OP_TIMEOUT;
        entry.fd = -1;
        entry.addr = reinterpret_cast<std::uintptr_t>(&spec);
        entry.len = 1;
        entry.off = 0; // a pure timeout, not a count of completions
        entry.user_data = timeoutId_ = nextId_++;
    }
    if (!submit()) {
        close(); // the ring's state is no longer known: every pass asks from here on
        return;
    }
    // What the submission answered at once: removals, requests given up, and new ones whose
    // event was there already (or whose descriptor is not open), which end the wait.
    const std::uint32_t tail =
        std::atomic_ref<std::uint32_t>(*cqTail_).load(std::memory_order_acquire);
    for (std::uint32_t i = *cqHead_; i != tail; ++i) {
        ended_ = ended_ || cqes_[i & cqMask_].user_data >= first;
    }
    take();
}

} // namespace talvenor

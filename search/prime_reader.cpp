/*
 * Supplies the slow half of a pass over Prime.txt: opening the file, loading it chunk by chunk and
 * parsing whatever the inline next() hands over. Both halves share pos_, end_, previous_ and
 * numbers_, and a NUL kept behind the data stops the fast one at the chunk's edge. A failure stays
 * set until the next open(). What a pass consumed is kept by close() as the hint that sizes later
 * reads.
 */
#include "search/prime_reader.h"

#include "search/prime_file_format.h"
#include "search/raw_syscalls.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>

namespace talvenor {

namespace {

bool isSeparator(char c) {
    return detail::isSeparator[static_cast<unsigned char>(c)];
}

} // namespace

bool PrimeReader::open() {
    // Before total_ and pos_ are reset, since close() works out from them what the last pass
    // consumed.
    close();
    buffer_[0] = '\0';
    pos_ = end_ = buffer_;
    total_ = 0;
    reads_ = 0;
    eof_ = false;
    previous_ = 1;
    numbers_ = 0;
    failure_ = {};
    // Non-blocking, so that a FIFO put in the file's place cannot hold the search.
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    fd_ = UniqueFd(raw::open(primeFileName, flags | noAccessTime_));
    // noAccessTime_ is kept from pass to pass, so the refused call is made once and later passes
    // open plainly.
    if (!fd_ && errno == EPERM && noAccessTime_ != 0) {
        noAccessTime_ = 0; // not the file's owner: read as anyone may
        fd_ = UniqueFd(raw::open(primeFileName, flags));
    }
    if (!fd_) {
        return fail(ReadError::Open, errno);
    }
    return true;
}

void PrimeReader::close() {
    if (fd_) {
        fd_.reset();
        const auto consumed =
            static_cast<std::size_t>(total_) - static_cast<std::size_t>(end_ - pos_);
        // A failed pass is left out because fail() moves pos_ to end_, which would count unread
        // bytes as consumed. With 1024 bytes read and 300 unread, the hint becomes 724 and the
        // next first read asks for 788.
        if (failure_.error == ReadError::None && consumed > hint_) {
            hint_ = consumed < bufferSize ? consumed : bufferSize;
        }
    }
}

bool PrimeReader::fail(ReadError error, int errnum) {
    failure_ = {error, errnum};
    pos_ = end_; // the fast path finds only the NUL there and hands over to the careful one
    return false;
}

bool PrimeReader::refill() {
    // Call only with pos_ at end_, as the read overwrites the buffer. A false return means the end
    // of the file if eof_ is set.
    if (eof_ || !fd_) {
        return false;
    }
    if (total_ >= readLimitBytes) {
        return fail(ReadError::TooLong);
    }
    // At an offset of its own: a read() in a process with other threads (the window's) takes
    // the file position's lock, a pread() does not.
    ssize_t n;
    do {
        n = raw::pread(fd_.get(), buffer_, readSize(total_, hint_, firstChunk_),
                       static_cast<off_t>(total_));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return fail(ReadError::Read, errno);
    }
    ++reads_;
    if (n == 0) {
        eof_ = true;
        buffer_[0] = '\0';
        pos_ = end_ = buffer_;
        return false;
    }
    buffer_[n] = '\0';
    pos_ = buffer_;
    end_ = buffer_ + n;
    total_ += static_cast<std::uint64_t>(n);
    return true;
}

bool PrimeReader::nextCarefully(std::int32_t& number) {
    if (failure_.error != ReadError::None) {
        return false;
    }
    // Separators before the number.
    for (;;) {
        if (pos_ == end_ && !refill()) {
            // Without eof_, refill() has already recorded its own failure, which must not be
            // overwritten.
            return eof_ ? fail(ReadError::EndedEarly) : false;
        }
        if (!isSeparator(*pos_)) {
            break;
        }
        ++pos_;
    }
    const bool negative = *pos_ == '-';
    if (negative || *pos_ == '+') {
        ++pos_;
        if (pos_ == end_ && !refill()) {
            return eof_ ? fail(ReadError::NotANumber) : false;
        }
    }
    if (static_cast<unsigned char>(*pos_ - '0') > 9) {
        return fail(ReadError::NotANumber);
    }
    // The digits, which may run across a chunk edge.
    std::int64_t value = 0;
    for (;;) {
        if (pos_ == end_ && !refill()) {
            if (!eof_) {
                return false;
            }
            // The end of the file closes a number as a separator would, so a last line without one
            // still counts.
            break;
        }
        const auto digit = static_cast<unsigned char>(*pos_ - '0');
        if (digit > 9) {
            if (!isSeparator(*pos_)) {
                return fail(ReadError::NotANumber);
            }
            break;
        }
        value = value * 10 + digit;
        // Checked at each digit, so the 64-bit value cannot overflow however long the run:
        // 2147483647 passes, 2147483648 does not.
        if (value > INT32_MAX) {
            return fail(ReadError::TooLarge);
        }
        ++pos_;
    }
    if (negative) {
        value = -value;
    }
    // previous_ is at least 1, so a well-formed negative number or zero ends here as out of order.
    if (value <= previous_) {
        return fail(ReadError::NotAscending);
    }
    previous_ = value;
    ++numbers_;
    number = static_cast<std::int32_t>(value);
    return true;
}

std::string describe(const ReadFailure& failure) {
    switch (failure.error) {
    case ReadError::None:
        return "no error";
    case ReadError::Open:
    case ReadError::Read:
        return std::generic_category().message(failure.errnum);
    case ReadError::EndedEarly:
        return "it ends before a large enough divisor";
    case ReadError::NotANumber:
        return "it holds something other than numbers";
    case ReadError::TooLarge:
        return "it holds a number too large for 32 bits";
    case ReadError::NotAscending:
        return "its numbers are not in ascending order";
    case ReadError::TooLong:
        return "no usable divisor in its first 64 MiB";
    case ReadError::Changed:
        return "it no longer holds the primes written into it";
    }
    return "unknown error";
}

} // namespace talvenor

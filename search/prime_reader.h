#pragma once

#include "search/digit_bytes.h"
#include "search/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <fcntl.h>

namespace talvenor {

// Why a number could not be read back.
enum class ReadError {
    None,
    Open,         // errnum says why
    Read,         // errnum says why
    EndedEarly,   // no number left at or above what was needed
    NotANumber,   // a byte that is neither a digit, a sign nor a separator
    TooLarge,     // does not fit a signed 32-bit integer
    NotAscending, // not above the number before it (the first must be above 1)
    TooLong,      // no usable number within the first readLimitBytes
    Changed,      // not the numbers the run wrote there
};

struct ReadFailure {
    ReadError error = ReadError::None;
    int errnum = 0;
};

// The reader gives up after this many bytes in one pass, so that no stream can keep it
// reading forever. The primes a 32-bit candidate needs take well under 64 KiB.
inline constexpr std::uint64_t readLimitBytes = 64ull << 20;

// Reads the numbers of Prime.txt from its first line. Holds the file open only between
// open() and close(). Reads just about the prefix it needs: a small first chunk, which most
// composites need no more of, then the rest of what the longest pass so far consumed; while
// that is no more than a few first chunks, all of it at once. A first read cut to what most
// composites need would cost every prime a second read, and a read costs far more than the
// kilobytes it copies.
class PrimeReader {
public:
    explicit PrimeReader(std::size_t firstChunk = defaultFirstChunk)
        : firstChunk_(firstChunk < bufferSize ? firstChunk : bufferSize) {}
    PrimeReader(const PrimeReader&) = delete;
    PrimeReader& operator=(const PrimeReader&) = delete;
    ~PrimeReader() { close(); }

    bool open();

    // How much the next read asks for, after total bytes in this pass, when the longest pass
    // so far consumed hint bytes.
    static constexpr std::size_t readSize(std::uint64_t total, std::size_t hint,
                                          std::size_t firstChunk = defaultFirstChunk) {
        std::size_t size;
        if (total == 0) {
            // A second read costs more than copying a few chunks more in the first.
            const std::size_t longest = hint + hintSlack;
            size = longest > firstChunk && longest <= wholeHintChunks * firstChunk ? longest
                                                                                   : firstChunk;
        } else if (total < hint) {
            size = hint - static_cast<std::size_t>(total) + hintSlack;
        } else {
            size = static_cast<std::size_t>(total); // doubles what has been read
        }
        return size < bufferSize ? size : bufferSize;
    }

    // Hands the numbers to done(number) in file order until it returns true: true then; false
    // with failure() set when a number cannot be read. The first lines as the run writes them
    // are known at a glance; whole prime lines of one length go in one tight loop that reads
    // each sixteen bytes at a time (a number valued while the one before is still being
    // divided); anything else goes by next().
    template <typename Done> bool readUntil(Done&& done) {
        if (total_ == 0 && refill() && detail::startsWithFirstLines(buffer_)) {
            for (std::size_t i = 0; i < detail::firstNumbers.values.size(); ++i) {
                const std::int32_t number = detail::firstNumbers.values[i];
                previous_ = number;
                ++numbers_;
                pos_ = buffer_ + detail::firstNumbers.ends[i];
                if (done(number)) {
                    return true;
                }
            }
        }
        for (;;) {
            if (wholeLines(done)) {
                return true;
            }
            std::int32_t number;
            if (!next(number)) {
                return false;
            }
            if (done(number)) {
                return true;
            }
        }
    }

    // The next number in file order; false with failure() set when there is none. Whole
    // numbers inside the buffer take the fast path; anything else (a chunk edge, a sign, a
    // number too long, out of order or badly ended) goes the careful way.
    bool next(std::int32_t& number) {
        const char* p = pos_;
        // Mostly the end of one prime line and the start of the next: " \r\n ".
        std::uint32_t gap;
        std::memcpy(&gap, p, sizeof gap);
        if (gap == detail::lineGap) {
            p += sizeof gap;
        }
        while (detail::isSeparator[static_cast<unsigned char>(*p)]) {
            ++p; // the NUL after the data ends this
        }
        std::uint32_t value = 0;
        int length = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // The divisors a 32-bit candidate needs have four or five digits for the most
            // part: test for those at once, so that the next position does not wait for the
            // digits to be counted.
            std::uint64_t bytes;
            std::memcpy(&bytes, p, sizeof bytes); // the buffer has room past the data
            const std::uint64_t stop = detail::nonDigitBytes(bytes) & 0xFFFFFFFFFFFF;
            if (stop == 0x800000000000) {
                length = 5;
                value = detail::digitsValue(bytes, 5);
            } else if ((stop & 0xFFFFFFFFFF) == 0x8000000000) {
                length = 4;
                value = detail::digitsValue(bytes, 4);
            }
            p += length;
        }
        if (length == 0) {
            const char* const digits = p;
            for (unsigned d; (d = static_cast<unsigned char>(*p) - unsigned('0')) <= 9; ++p) {
                value = value * 10 + d; // may wrap on a long run; the length check catches it
            }
            if (p == digits || p - digits > 9) {
                return nextCarefully(number);
            }
        }
        if (!detail::isSeparator[static_cast<unsigned char>(*p)] ||
            static_cast<std::int64_t>(value) <= previous_) {
            return nextCarefully(number);
        }
        previous_ = value;
        ++numbers_;
        number = static_cast<std::int32_t>(value);
        pos_ = p;
        return true;
    }

    // The same rules byte by byte, across chunk edges.
    bool nextCarefully(std::int32_t& number);

    void close();

    const ReadFailure& failure() const { return failure_; }
    // How many numbers this pass has handed out, and the last of them.
    std::uint32_t numbersRead() const { return numbers_; }
    std::int32_t lastNumber() const { return static_cast<std::int32_t>(previous_); }
    std::uint64_t bytesRead() const { return total_; }
    int reads() const { return reads_; }

    static constexpr std::size_t defaultFirstChunk = 512;
    static constexpr std::size_t bufferSize = std::size_t{64} * 1024;
    // Read beyond the longest pass so far: the root, and so the prefix, grows slowly.
    static constexpr std::size_t hintSlack = 64;
    // Up to so many first chunks, the first read takes all the longest pass consumed.
    static constexpr std::size_t wholeHintChunks = 8;

private:
    // The run of whole lines from pos_, for as long as they have one number of digits; true
    // when done said so.
    template <typename Done> bool wholeLines(Done& done) {
        switch (detail::digitsAfterGap(pos_)) {
        case 1:
            return linesOneAtATime<1>(done);
        case 2:
            return linesOneAtATime<2>(done);
        case 3:
            return linesOneAtATime<3>(done);
        case 4:
            return linesOneAtATime<4>(done);
        case 5:
            return linesOneAtATime<5>(done);
        case 6:
            return linesOneAtATime<6>(done);
        case 7:
            return linesOneAtATime<7>(done);
        case 8:
            return linesOneAtATime<8>(done);
        default:
            return false;
        }
    }

    template <int Digits, typename Done> bool linesOneAtATime(Done& done) {
        const char* p = pos_;
        auto previous = static_cast<std::uint32_t>(previous_);
        bool stopped = false;
        for (;;) {
            // 0 where there is no whole line: then, as for a number not above the one before,
            // next() has the last word.
            const std::uint32_t value = detail::lineValue<Digits>(p);
            if (value <= previous) {
                break;
            }
            p += detail::lineGapSize + Digits;
            previous = value;
            if (done(static_cast<std::int32_t>(value))) {
                stopped = true;
                break;
            }
        }
        numbers_ += static_cast<std::uint32_t>(p - pos_) / (detail::lineGapSize + Digits);
        pos_ = p;
        previous_ = previous;
        return stopped;
    }

    bool refill();
    bool fail(ReadError error, int errnum = 0);

    UniqueFd fd_;
    const char* pos_ = buffer_;
    const char* end_ = buffer_;
    std::size_t firstChunk_;
    std::size_t hint_ = 0; // the most bytes one pass has consumed
    std::uint64_t total_ = 0;
    int reads_ = 0;
    bool eof_ = false;
    // Reads leave the access time alone where the file is ours: every append moves the
    // modification time, so each first read after one would have the inode written back.
    int noAccessTime_ = O_NOATIME;
    std::int64_t previous_ = 1;
    std::uint32_t numbers_ = 0;
    ReadFailure failure_;
    // Room for the NUL after the data and a look of four lines that starts there.
    char buffer_[bufferSize + 64] = {};
};

// Plain words for a failure, e.g. "it ends before a large enough divisor".
std::string describe(const ReadFailure& failure);

} // namespace talvenor

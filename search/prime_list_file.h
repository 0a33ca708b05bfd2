#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace talvenor {

inline constexpr const char* primeFileName = "Prime.txt";

// Which part of a write operation failed, with the system's errno.
struct [[nodiscard]] WriteResult {
    enum class Failed {
        Nothing,
        Open,
        Write,
        Close,
        Foreign, // Prime.txt is gone, or no longer holds just what this run wrote
    };
    Failed failed = Failed::Nothing;
    int errnum = 0;
    bool ok() const { return failed == Failed::Nothing; }
};

// The length of the run's own Prime.txt: what seeding and the appends have written. Every
// append checks it against the file, so that nothing goes into a file that another program
// deleted, replaced or changed.
using FileLength = std::int64_t;

// Creates Prime.txt anew with the seed lines for 2, 3 and 5; length becomes their size.
WriteResult seedPrimeFile(FileLength& length);

// Appends " p \r\n" to the run's own file, whole or not at all: a failed or short write is cut
// back off. A missing file is not created, and a file of another length is not touched.
WriteResult appendPrime(std::int32_t prime, FileLength& length);

// Appends each line with its CR LF, each line whole or not at all, under the same rule.
WriteResult appendLines(const std::string* lines, std::size_t count, FileLength& length);

// Whether Prime.txt is still a regular file of the run's length.
bool isRunFile(FileLength length);

// Holds an advisory lock on the working directory while it lives, so that only one search
// at a time owns the Prime.txt there. The kernel drops it with the process, however that ends,
// and deleting Prime.txt cannot get round it.
class DirectoryLock {
public:
    DirectoryLock() = default;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    ~DirectoryLock() { release(); }

    // False only when another process holds the lock. Where the file system cannot lock,
    // the search goes on without it.
    bool acquire();
    void release();

private:
    int fd_ = -1;
};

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
};

struct ReadFailure {
    ReadError error = ReadError::None;
    int errnum = 0;
};

// The reader gives up after this many bytes in one pass, so that no stream can keep it
// reading forever. The primes a 32-bit candidate needs take well under 64 KiB.
inline constexpr std::uint64_t readLimitBytes = 64ull << 20;

namespace detail {

constexpr std::array<bool, 256> separatorTable() {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', ',', '\r', '\n'}) {
        table[c] = true;
    }
    return table;
}
inline constexpr std::array<bool, 256> isSeparator = separatorTable();

inline constexpr std::uint64_t ones = 0x0101010101010101;
inline constexpr std::uint64_t highBits = 0x8080808080808080;

// The high bit of each byte that is not zero.
constexpr std::uint64_t nonZeroBytes(std::uint64_t v) {
    return (((v & ~highBits) + ~highBits) | v) & highBits;
}

// The high bit of each byte that is not a digit: its high half is not 3, or its low half is
// above 9.
constexpr std::uint64_t nonDigitBytes(std::uint64_t v) {
    const std::uint64_t high = (v & (ones * 0xF0)) ^ (ones * 0x30);
    const std::uint64_t above9 = ((v & (ones * 0x0F)) + ones * 0x06) & (ones * 0x10);
    return nonZeroBytes(high | above9);
}

// The value of the first length (1 to 7) bytes, all digits, in memory order (little-endian):
// as eight digits with leading zeros, then pairs, fours and the eight combined.
constexpr std::uint32_t digitsValue(std::uint64_t v, int length) {
    v = (v & (ones * 0x0F)) << (8 * (8 - length));
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FF) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ull << 32)))) >>
        32;
    return static_cast<std::uint32_t>(v);
}

inline constexpr std::uint32_t lineGap =
    std::endian::native == std::endian::little ? 0x200a0d20u : 0x200d0a20u;

// The close the list file uses; a test may put one in its place that fails.
extern int (*closeFile)(int fd);

} // namespace detail

// Reads the numbers of Prime.txt from its first line. Holds the file open only between
// open() and close(). Reads just about the prefix it needs: a small first chunk, which most
// composites need no more of, then the rest of what the longest pass so far consumed.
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
            size = firstChunk;
        } else if (total < hint) {
            size = hint - static_cast<std::size_t>(total) + hintSlack;
        } else {
            size = static_cast<std::size_t>(total); // doubles what has been read
        }
        return size < bufferSize ? size : bufferSize;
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
        number = static_cast<std::int32_t>(value);
        pos_ = p;
        return true;
    }

    // The same rules byte by byte, across chunk edges.
    bool nextCarefully(std::int32_t& number);

    void close();

    const ReadFailure& failure() const { return failure_; }
    std::uint64_t bytesRead() const { return total_; }
    int reads() const { return reads_; }

    static constexpr std::size_t defaultFirstChunk = 512;
    static constexpr std::size_t bufferSize = std::size_t{64} * 1024;
    // Read beyond the longest pass so far: the root, and so the prefix, grows slowly.
    static constexpr std::size_t hintSlack = 64;

private:
    bool refill();
    bool fail(ReadError error, int errnum = 0);

    int fd_ = -1;
    const char* pos_ = buffer_;
    const char* end_ = buffer_;
    std::size_t firstChunk_;
    std::size_t hint_ = 0; // the most bytes one pass has consumed
    std::uint64_t total_ = 0;
    int reads_ = 0;
    bool eof_ = false;
    std::int64_t previous_ = 1;
    ReadFailure failure_;
    // Room for the NUL after the data and an eight-byte look that starts there.
    char buffer_[bufferSize + 16] = {};
};

// Plain words for a failure, e.g. "No space left on device".
std::string describe(const WriteResult& result);
std::string describe(const ReadFailure& failure);

// The working directory for messages; never fails.
std::string workingDirectory();

} // namespace talvenor

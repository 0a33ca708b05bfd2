#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvenor {

inline constexpr const char* primeFileName = "Prime.txt";

// Which part of a write operation failed, with the system's errno.
struct WriteResult {
    enum class Failed { Nothing, Open, Write, Close };
    Failed failed = Failed::Nothing;
    int errnum = 0;
    bool ok() const { return failed == Failed::Nothing; }
};

// Creates Prime.txt anew with the seed lines for 2, 3 and 5.
WriteResult seedPrimeFile();

// Appends " p \r\n" whole or not at all: a failed or short write is cut back off the file.
WriteResult appendPrime(std::int32_t prime);

// Appends each line with its CR LF, each line whole or not at all. A missing file is not
// created: a block without the primes it counts would misreport the run.
WriteResult appendLines(const std::string* lines, std::size_t count);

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

// Reads the numbers of Prime.txt from its first line. Holds the file open only between
// open() and close(); reads just the prefix it needs, a small chunk first.
class PrimeReader {
public:
    PrimeReader() = default;
    PrimeReader(const PrimeReader&) = delete;
    PrimeReader& operator=(const PrimeReader&) = delete;
    ~PrimeReader() { close(); }

    bool open();
    // The next number in file order; false with failure() set when there is none.
    bool next(std::int32_t& number);
    void close();

    const ReadFailure& failure() const { return failure_; }
    std::uint64_t bytesRead() const { return total_; }

    static constexpr std::size_t firstChunk = 512;
    static constexpr std::size_t bufferSize = 64 * 1024;

private:
    bool refill();
    bool fail(ReadError error, int errnum = 0);

    int fd_ = -1;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    std::size_t chunk_ = firstChunk;
    std::uint64_t total_ = 0;
    bool eof_ = false;
    std::int64_t previous_ = 1;
    ReadFailure failure_;
    char buffer_[bufferSize];
};

// Plain words for a failure, e.g. "No space left on device".
std::string describe(const WriteResult& result);
std::string describe(const ReadFailure& failure);

// The working directory for messages; never fails.
std::string workingDirectory();

} // namespace talvenor

#include "prime_list_file.h"

#include "decimal.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace talvenor {

namespace {

constexpr int appendFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;

// Writes all of it, or reports why not.
bool writeAll(int fd, const char* data, std::size_t size, int& errnum) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            errnum = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool closeFd(int fd, int& errnum) {
    if (::close(fd) != 0 && errno != EINTR) {
        errnum = errno;
        return false;
    }
    return true;
}

// The descriptor is gone after a failed close, so cut the file back through a fresh one.
void truncateByName(off_t length) {
    if (length < 0) {
        return;
    }
    const int fd = ::open(primeFileName, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd, length);
        ::close(fd);
    }
}

// Appends one line through an open descriptor whose file is end bytes long, whole or not at
// all. Leaves end at the file's new length.
WriteResult appendLine(int fd, off_t& end, const char* line, std::size_t size) {
    WriteResult result;
    if (writeAll(fd, line, size, result.errnum)) {
        end += static_cast<off_t>(size);
    } else {
        result.failed = WriteResult::Failed::Write;
        if (end >= 0) {
            [[maybe_unused]] const int ignored = ::ftruncate(fd, end);
        }
    }
    return result;
}

WriteResult openFailure() {
    return {WriteResult::Failed::Open, errno};
}

// Closes, and reports a failed close unless an earlier step failed already.
void closeInto(int fd, WriteResult& result) {
    int errnum = 0;
    if (!closeFd(fd, errnum) && result.ok()) {
        result = {WriteResult::Failed::Close, errnum};
    }
}

std::size_t formatPrimeLine(std::int32_t prime, char* out) {
    std::size_t size = 0;
    out[size++] = ' ';
    size += writeDecimal(prime, out + size);
    out[size++] = ' ';
    out[size++] = '\r';
    out[size++] = '\n';
    return size;
}

bool isSeparator(char c) {
    return c == ' ' || c == ',' || c == '\r' || c == '\n';
}

} // namespace

WriteResult seedPrimeFile() {
    static constexpr char seeds[] = " 2\r\n 3\r\n 5\r\n";
    const int fd =
        ::open(primeFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        return openFailure();
    }
    off_t end = 0;
    WriteResult result = appendLine(fd, end, seeds, sizeof seeds - 1);
    closeInto(fd, result);
    return result;
}

WriteResult appendPrime(std::int32_t prime) {
    const int fd = ::open(primeFileName, appendFlags | O_CREAT, 0666);
    if (fd < 0) {
        return openFailure();
    }
    char line[16];
    const off_t before = ::lseek(fd, 0, SEEK_END);
    off_t end = before;
    WriteResult result = appendLine(fd, end, line, formatPrimeLine(prime, line));
    closeInto(fd, result);
    if (result.failed == WriteResult::Failed::Close) {
        truncateByName(before);
    }
    return result;
}

WriteResult appendLines(const std::string* lines, std::size_t count) {
    const int fd = ::open(primeFileName, appendFlags);
    if (fd < 0) {
        return openFailure();
    }
    WriteResult result;
    off_t end = ::lseek(fd, 0, SEEK_END);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string line = lines[i] + "\r\n";
        // A line that fails is lost alone; the ones after it are still tried.
        const WriteResult lineResult = appendLine(fd, end, line.data(), line.size());
        if (!lineResult.ok() && result.ok()) {
            result = lineResult;
        }
    }
    closeInto(fd, result);
    return result;
}

bool PrimeReader::open() {
    close();
    pos_ = end_ = buffer_;
    chunk_ = firstChunk;
    total_ = 0;
    eof_ = false;
    previous_ = 1;
    failure_ = {};
    // Non-blocking, so that a FIFO put in the file's place cannot hold the search.
    fd_ = ::open(primeFileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        return fail(ReadError::Open, errno);
    }
    return true;
}

void PrimeReader::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool PrimeReader::fail(ReadError error, int errnum) {
    failure_ = {error, errnum};
    return false;
}

bool PrimeReader::refill() {
    if (eof_ || fd_ < 0) {
        return false;
    }
    if (total_ >= readLimitBytes) {
        return fail(ReadError::TooLong);
    }
    ssize_t n;
    do {
        n = ::read(fd_, buffer_, chunk_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return fail(ReadError::Read, errno);
    }
    if (n == 0) {
        eof_ = true;
        return false;
    }
    pos_ = buffer_;
    end_ = buffer_ + n;
    total_ += static_cast<std::uint64_t>(n);
    if (chunk_ < bufferSize) {
        chunk_ *= 2;
    }
    return true;
}

bool PrimeReader::next(std::int32_t& number) {
    if (failure_.error != ReadError::None) {
        return false;
    }
    // Separators before the number.
    for (;;) {
        if (pos_ == end_ && !refill()) {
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
    // The digits, which may run across a chunk boundary.
    std::int64_t value = 0;
    for (;;) {
        if (pos_ == end_ && !refill()) {
            if (!eof_) {
                return false;
            }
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
        if (value > INT32_MAX) {
            return fail(ReadError::TooLarge);
        }
        ++pos_;
    }
    if (negative) {
        value = -value;
    }
    if (value <= previous_) {
        return fail(ReadError::NotAscending);
    }
    previous_ = value;
    number = static_cast<std::int32_t>(value);
    return true;
}

std::string describe(const WriteResult& result) {
    return std::generic_category().message(result.errnum);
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
    }
    return "unknown error";
}

std::string workingDirectory() {
    std::string path(PATH_MAX, '\0');
    if (::getcwd(path.data(), path.size()) == nullptr) {
        return "the current directory";
    }
    path.resize(std::char_traits<char>::length(path.data()));
    return path;
}

} // namespace talvenor

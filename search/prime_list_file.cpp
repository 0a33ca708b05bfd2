#include "prime_list_file.h"

#include "decimal.h"
#include "unique_fd.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
    if (detail::closeFile(fd) != 0 && errno != EINTR) {
        errnum = errno;
        return false;
    }
    return true;
}

// The descriptor is gone after a failed close, so cut the file back through a fresh one,
// and only if it is still the run's file with the line on its end.
void truncateByName(FileLength length, FileLength withLine) {
    const int fd = ::open(primeFileName, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        if (::lseek(fd, 0, SEEK_END) == withLine) {
            [[maybe_unused]] const int ignored = ::ftruncate(fd, length);
        }
        ::close(fd);
    }
}

// Appends one line through an open descriptor whose file is end bytes long, whole or not at
// all. Leaves end at the file's new length.
WriteResult appendLine(int fd, FileLength& end, const char* line, std::size_t size) {
    WriteResult result;
    if (writeAll(fd, line, size, result.errnum)) {
        end += static_cast<FileLength>(size);
    } else {
        result.failed = WriteResult::Failed::Write;
        [[maybe_unused]] const int ignored = ::ftruncate(fd, end);
    }
    return result;
}

// Closes, and reports a failed close unless an earlier step failed already.
void closeInto(int fd, WriteResult& result) {
    int errnum = 0;
    if (!closeFd(fd, errnum) && result.ok()) {
        result = {WriteResult::Failed::Close, errnum};
    }
}

// Opens the run's own file for appending: it must exist and still be length bytes long. The
// one lseek that an append needs anyway tells the length.
int openRunFile(FileLength length, WriteResult& result) {
    const int fd = ::open(primeFileName, appendFlags);
    if (fd < 0) {
        const int errnum = errno;
        // Gone, or something else in its place (a directory, a FIFO without a reader).
        const bool foreign =
            errnum == ENOENT || errnum == ENOTDIR || errnum == EISDIR || errnum == ENXIO;
        result = {foreign ? WriteResult::Failed::Foreign : WriteResult::Failed::Open, errnum};
        return -1;
    }
    if (::lseek(fd, 0, SEEK_END) != length) {
        ::close(fd);
        result = {WriteResult::Failed::Foreign, 0};
        return -1;
    }
    return fd;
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

} // namespace

WriteResult seedPrimeFile(FileLength& length) {
    static constexpr char seeds[] = " 2\r\n 3\r\n 5\r\n";
    const int fd =
        ::open(primeFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        return {WriteResult::Failed::Open, errno};
    }
    length = 0;
    WriteResult result = appendLine(fd, length, seeds, sizeof seeds - 1);
    closeInto(fd, result);
    return result;
}

WriteResult appendPrime(std::int32_t prime, FileLength& length) {
    WriteResult result;
    const int fd = openRunFile(length, result);
    if (fd < 0) {
        return result;
    }
    char line[16];
    const FileLength before = length;
    result = appendLine(fd, length, line, formatPrimeLine(prime, line));
    closeInto(fd, result);
    if (result.failed == WriteResult::Failed::Close) {
        // A failed close may mean the line never reached the disk: not counted, not kept.
        truncateByName(before, length);
        length = before;
    }
    return result;
}

WriteResult appendLines(const std::string* lines, std::size_t count, FileLength& length) {
    WriteResult result;
    const int fd = openRunFile(length, result);
    if (fd < 0) {
        return result;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string line = lines[i] + "\r\n";
        // A line that fails is lost alone; the ones after it are still tried.
        const WriteResult lineResult = appendLine(fd, length, line.data(), line.size());
        if (!lineResult.ok() && result.ok()) {
            result = lineResult;
        }
    }
    closeInto(fd, result);
    return result;
}

bool isRunFile(FileLength length) {
    struct stat st {};
    return ::stat(primeFileName, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == length;
}

std::string describe(const WriteResult& result) {
    if (result.failed == WriteResult::Failed::Foreign) {
        return "it was deleted or changed by another program";
    }
    return std::generic_category().message(result.errnum);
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

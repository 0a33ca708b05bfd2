#include "search/prime_list_file.h"

#include "search/file_io.h"
#include "search/raw_syscalls.h"
#include "search/unique_fd.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvenor {

using fileio::stateOf;
using fileio::syncData;
using fileio::writeAll;

namespace {

constexpr int appendFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK;

// The descriptor is gone after a failed close, so cut the file back to keptLength through a
// fresh one, and only if it is still the run's file as the write left it, the data on its end.
void truncateByName(FileLength keptLength, RunFile& file) {
    const RunFile withData = file;
    file = {}; // unless the cut succeeds, the file is no longer known to be the run's
    UniqueFd fd(::open(primeFileName, O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    RunFile now;
    if (!fd || !stateOf(fd.get(), now) || now != withData) {
        return;
    }
    if (::ftruncate(fd.get(), keptLength) == 0) {
        stateOf(fd.get(), file);
    }
}

// Opens the run's own file for appending: it must exist and be just as the run left it.
UniqueFd openRunFile(const RunFile& file, WriteResult& result) {
    if (file.size < 0) {
        result = {WriteResult::Failed::Foreign, 0};
        return {};
    }
    UniqueFd fd(raw::open(primeFileName, appendFlags));
    if (!fd) {
        const int errnum = errno;
        // Gone, or something else in its place (a directory, a FIFO without a reader).
        const bool foreign =
            errnum == ENOENT || errnum == ENOTDIR || errnum == EISDIR || errnum == ENXIO;
        result = {foreign ? WriteResult::Failed::Foreign : WriteResult::Failed::Open, errnum};
        return {};
    }
    RunFile now;
    if (!stateOf(fd.get(), now)) {
        result = {WriteResult::Failed::Open, errno};
        return {};
    }
    if (now != file) {
        result = {WriteResult::Failed::Foreign, 0};
        return {};
    }
    return fd;
}

// Appends data to the run's own file whole, or cuts it back off; file follows what was done.
// Durable data is on the disk before this returns, or cut back off as well.
WriteResult appendWhole(const char* data, std::size_t size, RunFile& file, bool durable) {
    WriteResult result;
    UniqueFd fd = openRunFile(file, result);
    if (!fd) {
        return result;
    }
    const FileLength keptLength = file.size;
    if (!writeAll(fd.get(), data, size, result.errnum) ||
        (durable && !syncData(fd.get(), result.errnum))) {
        result.failed = WriteResult::Failed::Write;
        [[maybe_unused]] const int ignored = ::ftruncate(fd.get(), keptLength);
    }
    if (!stateOf(fd.get(), file)) {
        // Without the file's state the run cannot know it again: nothing more goes into it.
        if (result.ok()) {
            result = {WriteResult::Failed::Write, errno};
            [[maybe_unused]] const int ignored = ::ftruncate(fd.get(), keptLength);
        }
        file = {};
        return result;
    }
    int errnum = 0;
    if (!fd.close(errnum) && result.ok()) {
        // A failed close may mean the data never reached the disk: not counted, not kept.
        result = {WriteResult::Failed::Close, errnum};
        truncateByName(keptLength, file);
    }
    return result;
}

} // namespace

WriteResult appendPrime(std::int32_t prime, RunFile& file) {
    char line[primeLineMax];
    return appendWhole(line, formatPrimeLine(prime, line), file, false);
}

WriteResult appendLines(const std::string* lines, std::size_t count, RunFile& file) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += lines[i];
        text += lineEnd;
    }
    return appendWhole(text.data(), text.size(), file, true);
}

bool isRunFile(const RunFile& file) {
    struct stat st = {};
    return file.size >= 0 && ::stat(primeFileName, &st) == 0 && stateOf(st) == file;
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

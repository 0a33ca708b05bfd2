/*
 * Drives each raw:: call through failures and successes, using the C library's own calls to set up
 * and to cross-check. Failures are table rows: a callable that returns the raw call's result, and
 * the errno it must leave. Rows that need an open descriptor get it inside a helper, which must
 * hand errno back unharmed. One more test follows a file through a whole write, fstat, pread and
 * close.
 */
#include "search/raw_syscalls.h"
#include "tests/common/test_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvenor::testing {
namespace {

using RawCalls = InTempDir;

// A call straight to the kernel fails as the C library's wrapper does: -1, with errno set.
struct Failing {
    const char* name;
    std::function<long()> call;
    int errnum;
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure, where it would
// otherwise dump the struct's bytes.
void PrintTo(const Failing& f, std::ostream* out) {
    *out << f.name;
}

class RawCallFailure : public InTempDir, public ::testing::WithParamInterface<Failing> {};

TEST_P(RawCallFailure, SetsErrnoAsTheWrapperDoes) {
    const Failing& f = GetParam();
    // Cleared first, so that an errno left by an earlier call cannot pass for the one expected.
    errno = 0;
    EXPECT_EQ(f.call(), -1);
    EXPECT_EQ(errno, f.errnum) << std::strerror(errno);
}

// A descriptor this process has not opened.
constexpr int notOpen = 1 << 20;

long preadOfADirectory() {
    // Opening a directory for reading succeeds, so the EISDIR can only come from the pread.
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    char byte;
    const long result = raw::pread(fd, &byte, 1, 0);
    // Taken before the close, which may set errno itself, and put back after it for the test to
    // check.
    const int errnum = errno;
    ::close(fd);
    errno = errnum;
    return result;
}

long writeToAReadOnlyFile() {
    writeFile("x");
    // The file is open but not for writing, which the kernel reports as EBADF, as it does for a
    // number that is not open.
    const int fd = ::open("Prime.txt", O_RDONLY | O_CLOEXEC);
    const long result = raw::write(fd, "y", 1);
    const int errnum = errno;
    ::close(fd);
    errno = errnum;
    return result;
}

long writeBeyondTheSizeLimit() {
    const int fd = ::open("Prime.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    long result;
    {
        // With room for two bytes, writing "abc" comes back short with 2 and no error; the next
        // write starts at the limit and fails with EFBIG. Any other first result gives 0, which
        // the test's check for -1 turns down.
        const FileSizeLimit limit(2);
        result = raw::write(fd, "abc", 3) == 2 ? raw::write(fd, "c", 1) : 0;
    }
    const int errnum = errno;
    ::close(fd);
    errno = errnum;
    return result;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RawCallFailure,
    ::testing::Values(
        Failing{"OpenMissingFile", [] { return long{raw::open("Prime.txt", O_RDONLY)}; }, ENOENT},
        Failing{"OpenDirectoryForWriting", [] { return long{raw::open(".", O_WRONLY)}; }, EISDIR},
        Failing{"OpenThroughAFile",
                [] {
                    // Makes Prime.txt a regular file, so that a path going through it fails with
                    // ENOTDIR.
                    writeFile("x");
                    return long{raw::open("Prime.txt/x", O_RDONLY)};
                },
                ENOTDIR},
        Failing{"PreadOfADirectory", preadOfADirectory, EISDIR},
        Failing{"PreadOfNoDescriptor",
                [] {
                    char byte;
                    return long{raw::pread(notOpen, &byte, 1, 0)};
                },
                EBADF},
        Failing{"WriteToAReadOnlyFile", writeToAReadOnlyFile, EBADF},
        Failing{"WriteBeyondTheSizeLimit", writeBeyondTheSizeLimit, EFBIG},
        Failing{"FstatOfNoDescriptor",
                [] {
                    struct stat st = {};
                    return long{raw::fstat(notOpen, &st)};
                },
                EBADF},
        Failing{"CloseOfNoDescriptor", [] { return long{raw::close(notOpen)}; }, EBADF}),
    [](const auto& info) { return std::string(info.param.name); });

// What the calls do when they succeed: the bytes written are the ones read, and the file's
// state is the kernel's.
TEST_F(RawCalls, WriteFstatPreadAndCloseAFile) {
    // The file must exist beforehand, since the open below does not ask for O_CREAT.
    writeFile("");
    const int out = raw::open("Prime.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(out, 0);
    EXPECT_EQ(raw::write(out, " 2\r\n", 4), 4);
    struct stat st = {};
    ASSERT_EQ(raw::fstat(out, &st), 0);
    EXPECT_EQ(st.st_size, 4);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    struct stat byName = {};
    ASSERT_EQ(::stat("Prime.txt", &byName), 0);
    EXPECT_EQ(st.st_ino, byName.st_ino);
    EXPECT_EQ(st.st_mtim.tv_nsec, byName.st_mtim.tv_nsec);
    EXPECT_EQ(raw::close(out), 0);

    const int in = raw::open("Prime.txt", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in, 0);
    char bytes[8] = {};
    // Offset 1 skips the space, so 3 of the 4 bytes are left although 8 are asked for. The zeroed
    // buffer ends the string for the comparison after it.
    EXPECT_EQ(raw::pread(in, bytes, sizeof bytes, 1), 3);
    EXPECT_STREQ(bytes, "2\r\n");
    EXPECT_EQ(raw::close(in), 0);
    // A descriptor still open would give its flags here; -1 shows that the raw close released it.
    EXPECT_EQ(::fcntl(in, F_GETFD), -1) << "closed";
}

} // namespace
} // namespace talvenor::testing

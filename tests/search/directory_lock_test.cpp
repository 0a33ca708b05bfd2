#include "search/directory_lock.h"
#include "search/prime_file_seed.h"
#include "tests/common/test_dir.h"
#include "tests/search/other_user.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talvenor::testing {
namespace {

const std::string seeds = " 2\r\n 3\r\n 5\r\n";
const std::string oldRun = " 2\r\n 3\r\n 5\r\n 7 \r\n";

std::string inUseBy(const std::string& directory, const char* who) {
    return "Prime.txt in " + directory + " is in use by " + who + ".";
}

struct stat statOf(const std::string& path) {
    struct stat st = {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// What a process does in a directory, and says it did.
std::string seed() {
    RunFile file;
    // Kept until the process goes, as a search keeps it until its block is written.
    auto* seeded = new SeedResult(seedPrimeFile(file));
    return seeded->ok() ? "seeded" : seedError(*seeded);
}

using DirectoryLockTest = InTempDir;

// Within one process, as two searches in one process would be.
TEST_F(DirectoryLockTest, OneSearchPerDirectory) {
    RunFile first;
    SeedResult held = seedPrimeFile(first);
    ASSERT_TRUE(held.ok()) << seedError(held);
    RunFile second;
    const SeedResult refused = seedPrimeFile(second);
    EXPECT_EQ(seedError(refused), inUseBy(dir_.string(), "another search of yours"));
    EXPECT_EQ(second.size, -1) << "the second gets no file";
    EXPECT_EQ(readFile(), seeds) << "the first one's file is left alone";
    EXPECT_TRUE(appendPrime(7, first).ok());

    std::filesystem::create_directory("elsewhere");
    std::filesystem::current_path("elsewhere");
    EXPECT_TRUE(seedPrimeFile(second).ok()) << "another directory is free";
    std::filesystem::current_path("..");
    held.hold.release();
    EXPECT_TRUE(seedPrimeFile(second).ok()) << "the hold goes with its holder";
}

// Another program's write lock on the file refuses the search; a read lock does not.
TEST_F(DirectoryLockTest, ALockOnTheFileSaysWhoseItMayBe) {
    struct Row {
        const char* name;
        std::string content;
        short type;
        const char* says; // nullptr: the search starts
    };
    const Row rows[] = {
        {"OtherProgramsFile", "my own notes\r\n", F_WRLCK, "another program"},
        {"FileAsASearchMakesIt", oldRun, F_WRLCK, "another search of yours"},
        {"ReadLock", oldRun, F_RDLCK, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(row.content);
        const int fd = ::open("Prime.txt", O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct flock lock = {};
        lock.l_type = row.type;
        ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
        RunFile file;
        const SeedResult seeded = seedPrimeFile(file);
        if (row.says == nullptr) {
            EXPECT_TRUE(seeded.ok()) << seedError(seeded);
            EXPECT_EQ(readFile(), seeds);
        } else {
            EXPECT_EQ(seedError(seeded), inUseBy(dir_.string(), row.says));
            EXPECT_EQ(readFile(), row.content);
        }
        ::close(fd);
    }
}

// Another program of the user's own that holds the directory refuses the search, as such.
TEST_F(DirectoryLockTest, AnotherProgramsFlockOnTheDirectory) {
    int out[2];
    int in[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::execlp("flock", "flock", "-n", ".", "sh", "-c", "echo held; exec cat", nullptr);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    char said[8] = {};
    ASSERT_GT(::read(out[0], said, sizeof said - 1), 0) << "flock(1) did not start";
    ASSERT_STREQ(said, "held\n");
    RunFile file;
    const SeedResult seeded = seedPrimeFile(file);
    EXPECT_EQ(seedError(seeded), inUseBy(dir_.string(), "another program"));
    ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(seedPrimeFile(file).ok()) << "free once it has let go";
}

// The inodes that /proc/locks says carry an fcntl lock (of a process or of an open file).
std::vector<std::string> fileLocks() {
    std::vector<std::string> inodes;
    std::ifstream locks("/proc/locks");
    std::string number, type, kind, access, pid, where, rest;
    while (locks >> number >> type) {
        if (type == "->") {
            locks >> type;
        }
        locks >> kind >> access >> pid >> where;
        std::getline(locks, rest);
        if (type == "POSIX" || type == "OFDLCK") {
            inodes.push_back(where.substr(where.rfind(':') + 1));
        }
    }
    return inodes;
}

// The search closes its file twice for every candidate, and each close of a file that carries
// a lock has the kernel look at its locks: where the directory can be held, the file carries
// none.
TEST_F(DirectoryLockTest, TheRunsFileCarriesNoLockWhereTheDirectoryIsHeld) {
    RunFile file;
    const SeedResult seeded = seedPrimeFile(file);
    ASSERT_TRUE(seeded.ok()) << seedError(seeded);
    const std::vector<std::string> locked = fileLocks();
    EXPECT_EQ(std::count(locked.begin(), locked.end(), std::to_string(file.inode)), 0);
    RunFile second;
    EXPECT_EQ(seedError(seedPrimeFile(second)), inUseBy(dir_.string(), "another search of yours"))
        << "held all the same";
}

// What the first process does before the second user's search starts.
enum class First {
    Seeds,             // a search
    BindsTheOldName,   // binds the abstract socket name searches used to take
    LocksTheDirectory, // flock on the directory
    ReadLocksTheFile,
    WriteLocksTheFile,
};

// Where the second search runs.
enum class Place { Same, BindMount, OtherDevice };

// The users: A runs searches, B may only read A's directory, C shares a group with A.
const TestUser userA{61001, 61001, {61010}};
const TestUser userB{61002, 61002, {}};
const TestUser userC{61003, 61003, {61010}};
constexpr gid_t sharedGroup = 61010;

struct LockRow {
    const char* name;
    mode_t directoryMode;
    bool groupDirectory; // root's, of the shared group; A's own otherwise
    mode_t mask;         // the umask of both searches
    mode_t oldFile;      // the mode of a Prime.txt of A's there before; 0: none
    First first;
    const TestUser* firstUser;
    const TestUser* secondUser;
    const char* refusal; // what the second search is told, or nullptr when it starts
    Place place = Place::Same;
};

void PrintTo(const LockRow& row, std::ostream* out) {
    *out << row.name;
}

// here: the directory, as anyone who may look into its parent sees it.
std::string act(First first, const struct stat& here) {
    switch (first) {
    case First::Seeds:
        return seed();
    case First::BindsTheOldName: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const int length =
            std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "talvenor/%llx:%llx",
                          static_cast<unsigned long long>(here.st_dev),
                          static_cast<unsigned long long>(here.st_ino));
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 &&
                           ::listen(fd, 1) == 0;
        return bound ? "held" : std::string("not bound: ") + std::strerror(errno);
    }
    case First::LocksTheDirectory: {
        const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? "held" : "not locked";
    }
    case First::ReadLocksTheFile:
    case First::WriteLocksTheFile: {
        const bool write = first == First::WriteLocksTheFile;
        const int fd = ::open("Prime.txt", (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        struct flock lock = {};
        lock.l_type = write ? F_WRLCK : F_RDLCK;
        return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0
                   ? "held"
                   : std::string("not locked: ") + std::strerror(errno);
    }
    }
    return "nothing";
}

class LockTable : public InTempDir, public ::testing::WithParamInterface<LockRow> {};

// Only a search of the user's own, or a program that could write the file anyway, keeps a
// search from starting; whatever else holds something of the directory, the first search that
// starts holds it against the next one of its user.
TEST_P(LockTable, OnlyTheUsersOwnSearchesOrAWriterHoldTheDirectory) {
    const LockRow& row = GetParam();
    if (const std::string why = whyNoOtherUsers(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    std::optional<PrivateMounts> mounts;
    if (row.place != Place::Same) {
        mounts.emplace();
        if (!mounts->ok()) {
            // A container without the right to mount, or a root that is no mount point.
            GTEST_SKIP() << "no mount namespace of the test's own here: " << std::strerror(errno);
        }
    }
    const std::string here = (dir_ / "d").string();
    std::string there = here;
    std::filesystem::create_directory(here);
    if (row.place == Place::OtherDevice) {
        there = (dir_ / "e").string();
        std::filesystem::create_directory(there);
        ASSERT_TRUE(mounts->tmpfs(here) && mounts->tmpfs(there));
    }
    for (const std::string& directory : {here, there}) {
        const uid_t owner = row.groupDirectory ? 0 : userA.uid;
        const gid_t group = row.groupDirectory ? sharedGroup : userA.gid;
        ASSERT_EQ(::chown(directory.c_str(), owner, group), 0);
        ASSERT_EQ(::chmod(directory.c_str(), row.directoryMode), 0);
        if (row.oldFile != 0) {
            const std::string old = directory + "/Prime.txt";
            // A file that another program holds is not one a search made.
            writeFile(row.first == First::WriteLocksTheFile ? "notes of both\r\n" : oldRun, old);
            ASSERT_EQ(::chown(old.c_str(), userA.uid, userA.gid), 0);
            ASSERT_EQ(::chmod(old.c_str(), row.oldFile), 0);
        }
    }
    if (row.place == Place::BindMount) {
        there = (dir_ / "bound").string();
        std::filesystem::create_directory(there);
        ASSERT_TRUE(mounts->bind(here, there));
    }

    const struct stat directory = statOf(here);
    AsUser first(*row.firstUser, here, [&] {
        ::umask(row.mask);
        return act(row.first, directory);
    });
    ASSERT_EQ(first.said(), row.first == First::Seeds ? "seeded" : "held");
    AsUser second(*row.secondUser, there, [&] {
        ::umask(row.mask);
        return seed();
    });
    if (row.refusal != nullptr) {
        const struct stat before = statOf(here + "/Prime.txt");
        const std::string bytesBefore = readFile(here + "/Prime.txt");
        EXPECT_EQ(second.said(), inUseBy(there, row.refusal));
        const struct stat after = statOf(here + "/Prime.txt");
        EXPECT_EQ(after.st_ino, before.st_ino) << "the first one's file is still there";
        EXPECT_EQ(readFile(here + "/Prime.txt"), bytesBefore);
        return;
    }
    ASSERT_EQ(second.said(), "seeded");
    EXPECT_EQ(readFile(there + "/Prime.txt"), seeds);
    if (row.place == Place::OtherDevice) {
        const struct stat a = statOf(here + "/Prime.txt");
        const struct stat b = statOf(there + "/Prime.txt");
        EXPECT_NE(a.st_dev, b.st_dev);
        ASSERT_EQ(a.st_ino, b.st_ino) << "the row needs one inode number on both";
        return;
    }
    // The search that started holds the directory against the next one of its user, whatever
    // the first process still holds.
    AsUser third(*row.secondUser, there, [&] { return seed(); });
    EXPECT_EQ(third.said(), inUseBy(there, "another search of yours"));
}

INSTANTIATE_TEST_SUITE_P(
    Users, LockTable,
    ::testing::Values(LockRow{"AbstractNameSquatted", 0755, false, 022, 0, First::BindsTheOldName,
                              &userB, &userA, nullptr},
                      LockRow{"PrivateDirectoryNameSquatted", 0700, false, 022, 0,
                              First::BindsTheOldName, &userB, &userA, nullptr},
                      LockRow{"FlockByAReader", 0755, false, 022, 0, First::LocksTheDirectory,
                              &userB, &userA, nullptr},
                      LockRow{"ReadLockByAReader", 0755, false, 022, 0644, First::ReadLocksTheFile,
                              &userB, &userA, nullptr},
                      LockRow{"WriteLockByAWriterOfTheFile", 0755, false, 022, 0666,
                              First::WriteLocksTheFile, &userB, &userA, "another program"},
                      LockRow{"SameUserTwice0755", 0755, false, 022, 0, First::Seeds, &userA,
                              &userA, "another search of yours"},
                      LockRow{"SameUserTwice0700", 0700, false, 022, 0, First::Seeds, &userA,
                              &userA, "another search of yours"},
                      LockRow{"SameUserTwice0300", 0300, false, 022, 0, First::Seeds, &userA,
                              &userA, "another search of yours"},
                      LockRow{"SameUserTwiceOverAnOldFile", 0755, false, 022, 0644, First::Seeds,
                              &userA, &userA, "another search of yours"},
                      LockRow{"TwoWritersOfAGroupDirectory", 02770, true, 022, 0, First::Seeds,
                              &userA, &userC, "another program"},
                      LockRow{"TwoWritersOfAGroupDirectoryGroupFile", 02770, true, 002, 0,
                              First::Seeds, &userA, &userC, "another program"},
                      LockRow{"BindMount", 0755, false, 022, 0, First::Seeds, &userA, &userA,
                              "another search of yours", Place::BindMount},
                      LockRow{"TwoDevicesOneInodeNumber", 0755, false, 022, 0, First::Seeds, &userA,
                              &userA, nullptr, Place::OtherDevice}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace talvenor::testing

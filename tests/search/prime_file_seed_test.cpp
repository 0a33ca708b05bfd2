/*
 * Seeds Prime.txt over many kinds of things already standing at that name and checks what is left
 * on disk: bytes, mode, group and inode. Each table row carries a function that sets the scene,
 * which the test body calls just before it seeds. Two ways of seeding are covered: putting a new
 * file at the name, and writing into the old file when NoNewFiles has closed the directory.
 * Further tests cover left-over temporary files, which a seeding clears away only under strict
 * conditions. Cases that need a second user are skipped unless the test runs as root.
 */
#include "search/prime_file_seed.h"
#include "tests/common/test_dir.h"
#include "tests/search/other_user.h"
#include "testsupport/prime_sieve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvenor::testing {
namespace {

using PrimeFileSeed = InTempDir;

// A std::string, so that an expectation can be built by appending to it.
const std::string seeds(seedBytes);

// Another user's id, for files a test gives away (as root only).
constexpr uid_t otherUser = 65534;

mode_t modeOf(const char* path) {
    // lstat looks at the name itself, so a symbolic link still standing there would show its own
    // mode and not pass for its target.
    struct stat st = {};
    EXPECT_EQ(::lstat(path, &st), 0) << path;
    return st.st_mode & 07777;
}

// The mode a plain create gives under the umask in force.
mode_t plainCreateMode() {
    // The umask can only be read by setting it, so it is 0 for a moment and then put back. A mask
    // of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// What stands at Prime.txt, and the mode the seeded file must have.
struct ModeRow {
    const char* name;
    std::function<void()> make;
    // A function and not a value, because the rows are built before the tests run and the umask
    // has to be read when the comparison is made.
    std::function<mode_t()> expected;
    bool needsRoot = false;
};

void PrintTo(const ModeRow& row, std::ostream* out) {
    *out << row.name;
}

class SeedMode : public InTempDir, public ::testing::WithParamInterface<ModeRow> {};

// A file of the user's own keeps the permissions the user gave it (and stays writable by the
// run); anything else gets those of a plain create.
TEST_P(SeedMode, KeepsThePermissionsOfTheUsersOwnFile) {
    const ModeRow& row = GetParam();
    if (row.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    // The symlink row leads here. Under a umask of 022 a plain create gives 0644, so a mode of
    // 0600 taken over through the link would show.
    writeFile("notes\r\n", "notes.txt");
    ::chmod("notes.txt", 0600);
    row.make();
    RunFile file;
    ASSERT_TRUE(seedPrimeFile(file).ok());
    EXPECT_EQ(modeOf("Prime.txt"), row.expected());
    EXPECT_EQ(readFile(), seeds);
    EXPECT_EQ(modeOf("notes.txt"), 0600u) << "a link's target is left as it was";
}

// The umask has no say in chmod, so the file gets exactly the mode asked for; setting it after the
// write also lets 0444 be used without root.
void fileWithMode(mode_t mode) {
    writeFile("an old run\r\n");
    ASSERT_EQ(::chmod("Prime.txt", mode), 0);
}

// The user's own 0444 gains the owner's write bit and becomes 0644, and 04750 loses its
// set-user-ID bit and becomes 0750. A symbolic link or another user's file passes on no mode at
// all.
INSTANTIATE_TEST_SUITE_P(
    Before, SeedMode,
    ::testing::Values(
        ModeRow{"Nothing", [] {}, plainCreateMode},
        ModeRow{"Private", [] { fileWithMode(0640); }, [] { return mode_t{0640}; }},
        ModeRow{"OpenToAll", [] { fileWithMode(0666); }, [] { return mode_t{0666}; }},
        ModeRow{"ReadOnly", [] { fileWithMode(0444); }, [] { return mode_t{0644}; }},
        ModeRow{"SetUidBitDropped", [] { fileWithMode(04750); }, [] { return mode_t{0750}; }},
        ModeRow{"SymlinkToOwnFile",
                [] { std::filesystem::create_symlink("notes.txt", "Prime.txt"); }, plainCreateMode},
        ModeRow{"AnotherUsersFile",
                [] {
                    // Differs from the 0644 of a plain create under umask 022, so a mode carried
                    // over from someone else's file would be noticed.
                    fileWithMode(0640);
                    ASSERT_EQ(::chown("Prime.txt", otherUser, otherUser), 0);
                },
                plainCreateMode, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Makes the working directory refuse new files, and lets it take them again at the end: as
// root the immutable flag (which root cannot get round either), as anyone else the mode.
class NoNewFiles {
public:
    NoNewFiles() {
        if (::geteuid() != 0) {
            // Without write permission on the directory no name can be added or replaced, yet a
            // file already in it can still be opened for writing under its own mode. fd_ stays -1,
            // which sends the destructor to the chmod.
            ok_ = ::chmod(".", 0555) == 0;
            why_ = "chmod";
            return;
        }
        fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        // The present flags are read first and the immutable one added to them, so the directory's
        // other flags survive. The chain stops at the first call that fails and leaves ok_ false.
        ok_ = fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags |= FS_IMMUTABLE_FL, ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0);
        why_ = "this file system has no immutable flag for root to set";
    }
    // Until this has run, nothing in the directory can be created, removed or renamed; the inner
    // blocks in the tests end that state before the final checks.
    ~NoNewFiles() {
        if (fd_ < 0) {
            ::chmod(".", 0700);
            return;
        }
        int flags = 0;
        if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd_);
    }
    // A copy would undo the flag early and close the same descriptor twice.
    NoNewFiles(const NoNewFiles&) = delete;
    NoNewFiles& operator=(const NoNewFiles&) = delete;

    bool ok() const { return ok_; }
    const char* why() const { return why_; }

private:
    int fd_ = -1;
    bool ok_ = false;
    const char* why_ = "";
};

// What stands at Prime.txt in a directory that takes no new file, and what seeding must say
// (nothing when it seeds the file in place).
struct InPlaceRow {
    const char* name;
    std::function<void()> make;
    // Views a string literal in each row, so the text outlives the row.
    std::string_view says;
    bool needsRoot = false;
};

void PrintTo(const InPlaceRow& row, std::ostream* out) {
    *out << row.name;
}

class SeedInPlace : public InTempDir, public ::testing::WithParamInterface<InPlaceRow> {};

TEST_P(SeedInPlace, OnlyIntoARegularFileOfTheUsersOwnWithOneName) {
    const InPlaceRow& row = GetParam();
    if (row.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    // Closing the working directory does not close this one, so a file replaced here through a
    // link would succeed and be caught by the check on its bytes.
    std::filesystem::create_directory("other");
    writeFile("notes\r\n", "other/notes.txt");
    row.make();
    struct stat before = {};
    const bool existed = ::lstat("Prime.txt", &before) == 0;
    // Only a regular file is read: opening a FIFO for reading would wait for a writer, and a
    // link's target is checked separately.
    const std::string bytesBefore = existed && S_ISREG(before.st_mode) ? readFile() : "";
    RunFile file;
    SeedResult seeded;
    {
        // Comes after row.make(), which could no longer create Prime.txt once the directory is
        // closed.
        const NoNewFiles noNewFiles;
        if (!noNewFiles.ok()) {
            GTEST_SKIP() << noNewFiles.why();
        }
        seeded = seedPrimeFile(file);
        if (seeded.ok()) {
            // Done while the directory is still closed: appending needs only the file itself.
            EXPECT_TRUE(appendPrime(7, file).ok()) << "the file is the run's own";
        }
    }
    EXPECT_EQ(readFile("other/notes.txt"), "notes\r\n");
    if (row.says.empty()) {
        ASSERT_TRUE(seeded.ok()) << seedError(seeded);
        struct stat after = {};
        ASSERT_EQ(::lstat("Prime.txt", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, seeded where it is";
        // The old content is 35 bytes and the seeds are 12, so a tail that was not cut off would
        // show up here.
        EXPECT_EQ(readFile(), seeds + " 7 \r\n");
        return;
    }
    EXPECT_FALSE(seeded.ok());
    // The reason depends on how the directory was closed (a mode of 0555 gives "Permission
    // denied"), so it is taken from the result and not spelled out.
    EXPECT_EQ(seedError(seeded), "Cannot replace Prime.txt in " + dir_.string() +
                                     ": the directory takes no new file (" +
                                     std::string(std::strerror(seeded.noNewFile)) + "), and " +
                                     std::string(row.says));
    EXPECT_FALSE(appendPrime(7, file).ok()) << "a failed seeding gives the run no file";
    // True for the TwoNames and AnotherUsersFile rows; the others have no bytes of their own at
    // this name.
    if (S_ISREG(before.st_mode)) {
        EXPECT_EQ(readFile(), bytesBefore) << "left as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Before, SeedInPlace,
    ::testing::Values(
        InPlaceRow{"OwnRegularFile", [] { writeFile("an old run, longer than the seeds\r\n"); },
                   ""},
        InPlaceRow{"Symlink",
                   [] { std::filesystem::create_symlink("other/notes.txt", "Prime.txt"); },
                   "Prime.txt is a symbolic link"},
        InPlaceRow{"TwoNames",
                   [] { std::filesystem::create_hard_link("other/notes.txt", "Prime.txt"); },
                   "Prime.txt has other names (hard links)"},
        InPlaceRow{"Fifo", [] { ASSERT_EQ(::mkfifo("Prime.txt", 0600), 0); },
                   "Prime.txt is not a regular file"},
        InPlaceRow{"Directory", [] { std::filesystem::create_directory("Prime.txt"); },
                   "Prime.txt is not a regular file"},
        InPlaceRow{"AnotherUsersFile",
                   [] {
                       // The mode lets everyone write, so the refusal must rest on who owns the
                       // file.
                       writeFile("theirs\r\n");
                       ASSERT_EQ(::chmod("Prime.txt", 0666), 0);
                       ASSERT_EQ(::chown("Prime.txt", otherUser, otherUser), 0);
                   },
                   "Prime.txt belongs to another user", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A disk that fills while the seeds go in where the file is: none of them stays.
TEST_F(PrimeFileSeed, InPlaceOnAFullDiskLeavesNoPartOfASeed) {
    writeFile("an old run, longer than the seeds\r\n");
    RunFile file;
    SeedResult seeded;
    {
        const NoNewFiles noNewFiles;
        if (!noNewFiles.ok()) {
            GTEST_SKIP() << noNewFiles.why();
        }
        // Five bytes hold the first seed line, " 2\r\n", and one byte of the second, so the write
        // stops inside a line.
        const FileSizeLimit limit(5);
        seeded = seedPrimeFile(file);
    }
    EXPECT_EQ(seedError(seeded),
              "Cannot replace Prime.txt in " + dir_.string() +
                  ": the directory takes no new file (" +
                  std::string(std::strerror(seeded.noNewFile)) +
                  "), and Prime.txt cannot be seeded where it is (File too large)");
    // The old run is gone as well: in place there is no second copy to fall back on, unlike a
    // seeding that goes through a temporary file.
    EXPECT_EQ(readFile(), "");
}

TEST_F(PrimeFileSeed, NothingToSeedInADirectoryThatTakesNoNewFile) {
    RunFile file;
    SeedResult seeded;
    {
        const NoNewFiles noNewFiles;
        if (!noNewFiles.ok()) {
            GTEST_SKIP() << noNewFiles.why();
        }
        seeded = seedPrimeFile(file);
    }
    EXPECT_FALSE(seeded.ok());
    // A nonzero noNewFile goes with the "Cannot replace" wording of the tests above; 0 goes with
    // "Cannot create".
    EXPECT_EQ(seeded.noNewFile, 0) << "nothing there to seed in place";
    EXPECT_TRUE(seedError(seeded).starts_with("Cannot create Prime.txt in " + dir_.string() + ": "))
        << seedError(seeded);
    EXPECT_FALSE(std::filesystem::exists("Prime.txt"));
}

// What a seeding that was cut short leaves, and what only looks like it: a file named as the
// seeding's temporary file is removed only when it is one of this user's with one name, holding
// a part of the seed lines that is not empty, and no seeding under way holds it.
struct CleanerRow {
    const char* name;
    std::function<void(const char* path)> make;
    bool removed;
    bool needsRoot = false;
};

void PrintTo(const CleanerRow& row, std::ostream* out) {
    *out << row.name;
}

class LeftOverCleaner : public InTempDir, public ::testing::WithParamInterface<CleanerRow> {};

TEST_P(LeftOverCleaner, RemovesOnlyWhatASeedingCutShortLeft) {
    const CleanerRow& row = GetParam();
    if (row.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    // Holds exactly the seed lines, so its content alone would pass for a left-over; the link rows
    // then turn on the link and not on the bytes.
    writeFile(" 2\r\n 3\r\n 5\r\n", "target");
    // Six letters and digits after the dot: the shape that each name in
    // LeavesNamesOutsideThePattern misses in one way.
    row.make("Prime.txt.a1B2c3");
    struct stat before = {};
    // Without this, a make that created nothing would look like a successful removal.
    ASSERT_EQ(::lstat("Prime.txt.a1B2c3", &before), 0);
    // Read after make, since the LinkToAnEmptyFile row empties the target.
    const std::string target = readFile("target");
    RunFile file;
    ASSERT_TRUE(seedPrimeFile(file).ok());
    // access follows links, so for the link rows it reports on the name only because their target
    // exists.
    EXPECT_EQ(::access("Prime.txt.a1B2c3", F_OK) != 0, row.removed);
    EXPECT_EQ(readFile("target"), target) << "what a link leads to is left as it was";
    EXPECT_EQ(readFile(), " 2\r\n 3\r\n 5\r\n");
}

// A second search holding the file it has just made, before it gave it its name.
void heldBySeedingUnderWay(const char* path) {
    writeFile(" 2\r\n 3\r\n 5\r\n", path);
    // The lock lasts until its open file description is closed, so the descriptor is left open on
    // return and the lock still holds while the test seeds.
    static int fd = -1;
    fd = ::open(path, O_WRONLY | O_CLOEXEC);
    // The zeros count: the range starts at offset 0, a length of 0 reaches to the end however far
    // the file grows, and l_pid has to be 0 for this kind of lock.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    // The seeding under test runs in this same process, where an ordinary F_SETLK lock would not
    // conflict. A lock on the open file description does conflict with one taken through another
    // open.
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
}

// The short left-over, " 2\r\n 3", is the first 6 of the 12 seed bytes and so counts as a part of
// them. MoreThanTheSeeds starts with all 12 but goes on with a prime, as a real run's file would.
INSTANTIATE_TEST_SUITE_P(
    Named, LeftOverCleaner,
    ::testing::Values(
        CleanerRow{"OurGenuineLeftOver", [](const char* p) { writeFile(" 2\r\n 3\r\n 5\r\n", p); },
                   true},
        CleanerRow{"OurLeftOverCutShort", [](const char* p) { writeFile(" 2\r\n 3", p); }, true},
        CleanerRow{"EmptyFileOfOurs", [](const char* p) { writeFile("", p); }, false},
        CleanerRow{"MoreThanTheSeeds",
                   [](const char* p) { writeFile(" 2\r\n 3\r\n 5\r\n 7 \r\n", p); }, false},
        CleanerRow{"NotTheSeeds", [](const char* p) { writeFile("my old list\r\n", p); }, false},
        CleanerRow{"AnotherUsersFile",
                   [](const char* p) {
                       // The content is that of a genuine left-over, so only the owner can be what
                       // spares it.
                       writeFile(" 2\r\n 3\r\n 5\r\n", p);
                       ASSERT_EQ(::chown(p, otherUser, otherUser), 0);
                   },
                   false, true},
        CleanerRow{"LinkToAnEmptyFile",
                   [](const char* p) {
                       writeFile("", "target");
                       std::filesystem::create_symlink("target", p);
                   },
                   false},
        CleanerRow{"LinkToALeftOver",
                   [](const char* p) { std::filesystem::create_symlink("target", p); }, false},
        CleanerRow{"HardLinkedName",
                   [](const char* p) { std::filesystem::create_hard_link("target", p); }, false},
        CleanerRow{"ASeedingUnderWay", heldBySeedingUnderWay, false},
        CleanerRow{"Directory", [](const char* p) { std::filesystem::create_directory(p); }, false},
        CleanerRow{"Fifo", [](const char* p) { ASSERT_EQ(::mkfifo(p, 0600), 0); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Names near the temporary files' pattern are not theirs, whatever they hold.
TEST_F(PrimeFileSeed, LeavesNamesOutsideThePattern) {
    // In turn: too few characters, one that is neither letter nor digit, one character too many, a
    // hyphen for the dot, and a small p. Each file holds the full seed lines, so nothing but its
    // name protects it.
    const std::vector<std::string> names = {"Prime.txt.ab", "Prime.txt.abc-12", "Prime.txt.abcdefg",
                                            "Prime.txt-a1B2c3", "prime.txt.a1B2c3"};
    for (const std::string& name : names) {
        writeFile(" 2\r\n 3\r\n 5\r\n", name);
    }
    RunFile file;
    ASSERT_TRUE(seedPrimeFile(file).ok());
    for (const std::string& name : names) {
        EXPECT_EQ(readFile(name), " 2\r\n 3\r\n 5\r\n") << name;
    }
}

// The group of the file that is replaced, where the user is a member of it; its permissions
// go to no other group.
struct GroupRow {
    const char* name;
    uid_t oldOwner;
    gid_t oldGroup;
    gid_t newGroup;
    mode_t newMode;
};

void PrintTo(const GroupRow& row, std::ostream* out) {
    *out << row.name;
}

class SeedGroup : public InTempDir, public ::testing::WithParamInterface<GroupRow> {};

constexpr uid_t groupTestUser = 61001;
constexpr gid_t ownGroup = 61001;
// Passed to AsUser as her supplementary group, while notHerProject is not. An owner without
// privileges may give a file only to a group she belongs to, which is what separates the first two
// rows.
constexpr gid_t herProject = 61010;
constexpr gid_t notHerProject = 61011;

TEST_P(SeedGroup, KeepsTheGroupOfTheUsersOwnFileWhereSheMaySetIt) {
    const GroupRow& row = GetParam();
    if (const std::string why = whyNoOtherUsers(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // Replacing a name takes write permission on the directory, not on the old file, so owning the
    // directory lets her replace even another user's Prime.txt.
    ASSERT_EQ(::chown(".", groupTestUser, ownGroup), 0);
    ASSERT_EQ(::chmod(".", 0755), 0);
    writeFile("an old run\r\n");
    ASSERT_EQ(::chown("Prime.txt", row.oldOwner, row.oldGroup), 0);
    ASSERT_EQ(::chmod("Prime.txt", 0660), 0);
    // The function runs in a forked child, so its umask and ids leave the test process as it was;
    // 022 fixes a plain create at 0644.
    AsUser user({groupTestUser, ownGroup, {herProject}}, dir_.string(), [] {
        ::umask(022);
        RunFile file;
        const SeedResult seeded = seedPrimeFile(file);
        // The outcome travels back as text, because a gtest failure recorded in the child would be
        // lost with it.
        return seeded.ok() ? "seeded" : seedError(seeded);
    });
    // said() blocks until the child has reported, so the seeding is over before the file is looked
    // at.
    ASSERT_EQ(user.said(), "seeded");
    struct stat st = {};
    ASSERT_EQ(::stat("Prime.txt", &st), 0);
    EXPECT_EQ(st.st_uid, groupTestUser);
    EXPECT_EQ(st.st_gid, row.newGroup);
    EXPECT_EQ(st.st_mode & 07777, row.newMode);
}

// Her project's file keeps group and mode. When the group cannot be kept, 0660 comes out as 0640,
// so her own group gains no write access. Another user's file counts for nothing, which leaves
// 0666 & ~022 = 0644.
INSTANTIATE_TEST_SUITE_P(
    Before, SeedGroup,
    ::testing::Values(GroupRow{"HerFileOfHerProject", groupTestUser, herProject, herProject, 0660},
                      GroupRow{"HerFileOfAGroupNotHers", groupTestUser, notHerProject, ownGroup,
                               0640},
                      GroupRow{"AnotherUsersFileOfHerProject", 61002, herProject, ownGroup, 0644}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace talvenor::testing

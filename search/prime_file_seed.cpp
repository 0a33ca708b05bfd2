#include "search/prime_file_seed.h"

#include "search/file_io.h"
#include "search/prime_file_format.h"
#include "search/unique_fd.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvenor {

using fileio::sameFile;
using fileio::stateOf;
using fileio::syncDirectory;
using fileio::syncFile;
using fileio::writeAll;

namespace {

constexpr std::string_view temporaryLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t temporarySuffix = 6;

// A name beside Prime.txt that nothing else has: "Prime.txt.XXXXXX".
std::string temporaryName(unsigned attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // splitmix64 over the time, the process and the attempt.
    std::uint64_t x = static_cast<std::uint64_t>(now.tv_sec) * 1000000000 +
                      static_cast<std::uint64_t>(now.tv_nsec);
    x ^= (static_cast<std::uint64_t>(::getpid()) << 32) ^ attempt;
    x += 0x9E3779B97F4A7C15;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EB;
    x ^= x >> 31;
    std::string name = std::string(primeFileName) + ".";
    for (std::size_t i = 0; i < temporarySuffix; ++i) {
        name += temporaryLetters[x % temporaryLetters.size()];
        x /= temporaryLetters.size();
    }
    return name;
}

bool isTemporaryName(std::string_view name) {
    const std::string_view stem = std::string_view(primeFileName);
    if (name.size() != stem.size() + 1 + temporarySuffix || !name.starts_with(stem) ||
        name[stem.size()] != '.') {
        return false;
    }
    return name.substr(stem.size() + 1).find_first_not_of(temporaryLetters) ==
           std::string_view::npos;
}

// Whether the file of that name is what a seeding cut short leaves: a regular file of this
// user's with no other name, holding the start of the seed lines, that no seeding under way
// holds. A seeding under way holds the directory, or else its file from before it writes into
// it, so an empty one may be a seeding that has just begun; anything else of that name (a
// user's "Prime.txt.backup", another user's file, a link, a second name of a file) is not
// ours either.
bool isLeftOverSeeding(int directory, const char* name, struct stat& st) {
    if (::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || st.st_nlink != 1 || st.st_size <= 0 ||
        st.st_size > static_cast<off_t>(seedLines.size())) {
        return false;
    }
    UniqueFd fd(
        ::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened = {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || !sameFile(opened, st) || opened.st_nlink != 1 ||
        opened.st_size != st.st_size || isHeldForWriting(fd.get())) {
        return false;
    }
    char bytes[seedLines.size()];
    const ssize_t n = ::read(fd.get(), bytes, sizeof bytes);
    return n == st.st_size &&
           std::string_view(bytes, static_cast<std::size_t>(n)) == seedLines.substr(0, n);
}

// Removes the temporary files that seedings cut short (the process killed between making one
// and renaming it) left in the working directory.
void removeLeftOverSeedings() {
    DIR* directory = ::opendir(".");
    if (directory == nullptr) {
        return; // a directory that cannot be listed keeps what it has
    }
    const int fd = ::dirfd(directory);
    while (const dirent* entry = ::readdir(directory)) {
        struct stat checked = {};
        struct stat now = {};
        // Still the file that was checked, right before it goes.
        if (isTemporaryName(entry->d_name) && isLeftOverSeeding(fd, entry->d_name, checked) &&
            ::fstatat(fd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(now, checked)) {
            ::unlinkat(fd, entry->d_name, 0);
        }
    }
    ::closedir(directory);
}

// A new file of the run's own, with the mode a plain create gives (0666 less the umask).
UniqueFd createTemporary(std::string& name, int& errnum) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(attempt);
        UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd || errno != EEXIST) {
            errnum = errno;
            return fd;
        }
    }
    errnum = EEXIST;
    return {};
}

// The permissions and the group the user gave the file that is replaced, but always the run's
// to write. The group is kept where the user may set it (a member of it); where not, its
// permissions go to no other group beyond what a plain create gives.
void keepAttributes(int fd, const struct stat& before) {
    struct stat made = {};
    if (::fstat(fd, &made) != 0) {
        return;
    }
    mode_t mode = (before.st_mode & 0777) | S_IRUSR | S_IWUSR;
    if (made.st_gid != before.st_gid && ::fchown(fd, static_cast<uid_t>(-1), before.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_IRWXG) | (made.st_mode & S_IRWXG);
    }
    ::fchmod(fd, mode);
}

// The seed lines into the empty file behind fd and onto the disk, all of them or none.
WriteResult writeSeeds(int fd) {
    int errnum = 0;
    if (!writeAll(fd, seedLines.data(), seedLines.size(), errnum) || !syncFile(fd, errnum)) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd, 0);
        return {WriteResult::Failed::Write, errnum};
    }
    return {};
}

// The seeded file, as the run's own from now on; the descriptor is closed either way.
WriteResult takeAsRunFile(UniqueFd fd, RunFile& file) {
    if (!stateOf(fd.get(), file)) {
        return {WriteResult::Failed::Write, errno};
    }
    int errnum = 0;
    if (!fd.close(errnum)) {
        file = {};
        return {WriteResult::Failed::Close, errnum};
    }
    return {};
}

// The directory takes no new file (why): Prime.txt emptied and seeded where it is, if it is a
// regular file of this user's with no other name.
void seedInPlace(int why, RunFile& file, SeedResult& result) {
    result.write = {WriteResult::Failed::Open, why};
    result.noNewFile = why;
    UniqueFd fd(::open(primeFileName, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st = {};
    if (!fd) {
        if (errno == ELOOP) {
            result.refusal = "is a symbolic link";
        } else if (errno == ENXIO || errno == EISDIR) {
            result.refusal = "is not a regular file"; // a FIFO without a reader, a directory
        } else {
            result.write.errnum = errno;
        }
    } else if (::fstat(fd.get(), &st) != 0) {
        result.write.errnum = errno;
    } else if (!S_ISREG(st.st_mode)) {
        result.refusal = "is not a regular file";
    } else if (st.st_nlink != 1) {
        result.refusal = "has other names (hard links)";
    } else if (st.st_uid != ::geteuid()) {
        result.refusal = "belongs to another user";
    } else if (::ftruncate(fd.get(), 0) != 0) {
        result.write = {WriteResult::Failed::Write, errno};
    } else if (result.write = writeSeeds(fd.get()); result.write.ok()) {
        result.hold.keepOld();
        result.write = takeAsRunFile(std::move(fd), file);
    }
}

// Like rename, but only where nothing has the new name: false with errno EEXIST then.
bool renameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a second name, which is never made over another.
    if (::link(from, to) == 0) {
        ::unlink(from);
        return true;
    }
    return errno != EEXIST && ::rename(from, to) == 0;
}

// Gives the seeded file its name: over the file there was, or, where there was none, only if
// none has come since, which another search starting at the same moment may have made (then
// that one's hold decides).
WriteResult giveName(const std::string& temporary, bool replacing, SeedResult& result) {
    if (!replacing) {
        if (renameNoReplace(temporary.c_str(), primeFileName)) {
            return {};
        }
        if (errno != EEXIST) {
            return {WriteResult::Failed::Open, errno};
        }
        result.inUse = result.hold.holdCurrent();
        if (result.inUse != Holder::Nobody) {
            return {};
        }
    }
    if (::rename(temporary.c_str(), primeFileName) != 0) {
        return {WriteResult::Failed::Open, errno};
    }
    return {};
}

// The seeding proper, once the directory (or the file there) is held: result says how it went.
void seedHeld(RunFile& file, SeedResult& result) {
    removeLeftOverSeedings();
    struct stat before = {};
    const bool replacing = ::lstat(primeFileName, &before) == 0;
    std::string temporary;
    int errnum = 0;
    UniqueFd fd = createTemporary(temporary, errnum);
    if (!fd) {
        if (replacing && (errnum == EACCES || errnum == EPERM)) {
            seedInPlace(errnum, file, result);
        } else {
            result.write = {WriteResult::Failed::Open, errnum};
        }
        return;
    }
    // Where the directory is not held, the file is, before anything is in it, so that no
    // other seeding takes it for a left-over.
    result.hold.holdNew(fd.get());
    if (replacing && S_ISREG(before.st_mode) && before.st_uid == ::geteuid()) {
        keepAttributes(fd.get(), before);
    }
    result.write = writeSeeds(fd.get());
    if (result.write.ok()) {
        result.write = giveName(temporary, replacing, result);
    }
    if (!result.ok()) {
        fd.reset();
        ::unlink(temporary.c_str());
        return;
    }
    result.hold.releaseOld();
    if (!syncDirectory(fd.get(), errnum)) {
        result.write = {WriteResult::Failed::Write, errnum};
        return;
    }
    result.write = takeAsRunFile(std::move(fd), file); // its state after the rename's ctime
}

} // namespace

SeedResult seedPrimeFile(RunFile& file) {
    file = {};
    SeedResult result;
    result.inUse = result.hold.acquire();
    if (result.inUse == Holder::Nobody) {
        seedHeld(file, result);
    }
    if (!result.ok()) {
        result.hold.release(); // a search that does not start holds nothing
    }
    return result;
}

std::string seedError(const SeedResult& result) {
    if (result.inUse != Holder::Nobody) {
        return inUseError(result.inUse);
    }
    const std::string where = std::string(primeFileName) + " in " + workingDirectory();
    if (result.noNewFile == 0) {
        const char* verb = result.write.failed == WriteResult::Failed::Open ? "create" : "write";
        return std::string("Cannot ") + verb + " " + where + ": " + describe(result.write);
    }
    const std::string text = "Cannot replace " + where + ": the directory takes no new file (" +
                             describe(WriteResult{WriteResult::Failed::Open, result.noNewFile}) +
                             "), and " + primeFileName + " ";
    if (!result.refusal.empty()) {
        return text + std::string(result.refusal);
    }
    return text + "cannot be seeded where it is (" + describe(result.write) + ")";
}

} // namespace talvenor

#pragma once

#include "search/directory_lock.h"
#include "search/prime_list_file.h"

#include <string>
#include <string_view>

namespace talvenor {

// How seeding went.
struct [[nodiscard]] SeedResult {
    WriteResult write; // the step that failed, with the system's errno
    // When not 0, why the directory took no new file, so that Prime.txt itself was tried;
    // then refusal, if set, says what about it kept it from being seeded in place.
    int noNewFile = 0;
    std::string_view refusal;
    // Another search (or program) holds Prime.txt: nothing was touched.
    Holder inUse = Holder::Nobody;
    // The run's own file, held for as long as this is kept (see DirectoryLock).
    DirectoryLock hold;
    bool ok() const { return write.ok() && inUse == Holder::Nobody; }
};

// Makes Prime.txt hold the seed lines for 2, 3 and 5 and nothing else, as a file of the run's
// own, unless another search holds the one there. It is written beside the name under a
// temporary name, synced, and renamed over whatever had the name, so that a link or another
// program's file there is replaced, never written through, and a power cut leaves the old file
// or the new one; the directory is synced after the rename. The new file keeps the permissions
// and the group of a regular file of this user's that it replaces (the group where the user
// is a member of it). Where the directory takes no new file, Prime.txt is emptied and seeded
// in place, but only if it is a regular file of this user's with no other name. First removes
// what a seeding that was cut short left.
SeedResult seedPrimeFile(RunFile& file);

// "Cannot create Prime.txt in /home/a/x: Is a directory", or "Cannot replace Prime.txt in
// /home/a/x: the directory takes no new file (Permission denied), and Prime.txt is a
// symbolic link", or what inUseError says.
std::string seedError(const SeedResult& result);

} // namespace talvenor

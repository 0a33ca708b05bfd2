// A file system in memory that, on a command, forgets everything that was never made durable,
// as a power cut does to what is only in the page cache: file data that no fsync or fdatasync
// of the file covered, and names (creates, renames, links, unlinks) that no fsync of their
// directory covered. It can also be told to fail every read, or every sync, with EIO.
//
// usage: power_cut_fs MOUNTPOINT                 serves until unmounted (single-threaded)
//        power_cut_fs MOUNTPOINT COMMAND          tells the file system mounted there:
//          cut          forget what was not made durable
//          sync         make everything durable, as a test's setup would want
//          fail-reads   every read of a file answers EIO, until reads-ok
//          fail-syncs   every fsync and fdatasync answers EIO, until syncs-ok
#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Both sides use this name: main sets it on the mount point with the command as its value, and
// setAttribute in the serving process acts on it. Linux wants the "user." prefix on such
// attributes.
constexpr const char* commandAttribute = "user.power_cut_fs";

// Nodes are shared: live names, durable names and open handles can all hold the same one, and it
// is freed when the last of them lets go.
struct Node;
using NodePtr = std::shared_ptr<Node>;
using Entries = std::map<std::string, NodePtr>;

// The mode holds the file type bits as well as the permissions, so it alone tells a directory from
// a file or a link.
struct Attributes {
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    timespec atime{};
    timespec mtime{};
    timespec ctime{};
};

// Holds two states side by side. Operations read and change the live fields; the durable ones move
// on only with a sync, and a cut copies them back over the live ones.
struct Node {
    ino_t ino = 0;
    Attributes attributes;
    std::string data; // a file's bytes, or a link's target
    Entries entries;  // a directory's names
    // Live names that lead here, kept in step by addEntry, removeEntry and renameEntry. It has no
    // durable twin, because a cut counts it afresh from the names it restores.
    nlink_t links = 0;
    // What a power cut leaves of it.
    Attributes durableAttributes;
    std::string durableData;
    // These names point at the nodes themselves, not at copies, so a durable name says nothing
    // about the durability of the data behind it.
    Entries durableEntries;

    bool isDirectory() const { return S_ISDIR(attributes.mode); }
};

// Holding the node keeps an unlinked file's bytes usable until the handle is released.
struct Handle {
    NodePtr node;
    bool append = false;
};

struct State {
    NodePtr root;
    ino_t nextIno = 1;
    std::map<std::uint64_t, Handle> handles;
    // Starts at 1 because nodeOf takes a handle of 0 to mean that there is none.
    std::uint64_t nextHandle = 1;
    bool readsFail = false;
    bool syncsFail = false;
};

// Has no lock: main starts FUSE with -s, so one operation runs at a time.
State state;

timespec now() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// The mode must carry the type bits. The node has no name and a link count of 0 until addEntry
// places it.
NodePtr makeNode(mode_t mode) {
    auto node = std::make_shared<Node>();
    node->ino = state.nextIno++;
    // Made by whoever asked, or, for the root, by whoever mounted it.
    const fuse_context* context = state.root ? fuse_get_context() : nullptr;
    node->attributes.mode = mode;
    node->attributes.uid = context != nullptr ? context->uid : ::getuid();
    node->attributes.gid = context != nullptr ? context->gid : ::getgid();
    node->attributes.atime = node->attributes.mtime = node->attributes.ctime = now();
    // A new file that a power cut keeps the name of comes back empty.
    node->durableAttributes = node->attributes;
    return node;
}

// Empty parts are dropped, so "/a//b/" gives "a" and "b", and "/" gives no parts at all, which
// find turns into the root.
std::vector<std::string> partsOf(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t end = path.find('/', at);
        const std::size_t stop = end == std::string_view::npos ? path.size() : end;
        if (stop > at) {
            parts.emplace_back(path.substr(at, stop - at));
        }
        at = stop + 1;
    }
    return parts;
}

NodePtr find(const char* path) {
    NodePtr node = state.root;
    for (const std::string& part : partsOf(path)) {
        if (!node->isDirectory()) {
            return nullptr;
        }
        const auto it = node->entries.find(part);
        if (it == node->entries.end()) {
            return nullptr;
        }
        node = it->second;
    }
    return node;
}

// The directory a path's last part is in, and that part.
NodePtr parentOf(const char* path, std::string& name) {
    std::vector<std::string> parts = partsOf(path);
    // The root has no name in a directory, so it cannot be added, removed or renamed.
    if (parts.empty()) {
        return nullptr;
    }
    name = parts.back();
    parts.pop_back();
    NodePtr node = state.root;
    for (const std::string& part : parts) {
        const auto it = node->entries.find(part);
        if (it == node->entries.end() || !it->second->isDirectory()) {
            return nullptr;
        }
        node = it->second;
    }
    return node;
}

// The node an operation is on: its open handle where there is one (a file whose name is gone
// comes without a path), else its path.
NodePtr nodeOf(const char* path, const fuse_file_info* fi) {
    if (fi != nullptr && fi->fh != 0) {
        const auto it = state.handles.find(fi->fh);
        if (it != state.handles.end()) {
            return it->second.node;
        }
    }
    // The path may be null because initialise sets nullpath_ok.
    return path != nullptr ? find(path) : nullptr;
}

// A directory counts 2 for its own name and its ".", plus 1 for the ".." of each subdirectory: one
// file and two subdirectories give 4.
nlink_t linksOf(const Node& node) {
    if (!node.isDirectory()) {
        return node.links;
    }
    nlink_t links = 2;
    for (const auto& [name, child] : node.entries) {
        links += child->isDirectory() ? 1 : 0;
    }
    return links;
}

// For changes to the node itself, such as its mode or link count; touchModify is for changes to a
// file's bytes or a directory's names.
void touchChange(Node& node) {
    node.attributes.ctime = now();
}

void touchModify(Node& node) {
    node.attributes.mtime = node.attributes.ctime = now();
}

// A power cut: every node that a durable name still leads to comes back as it was last made
// durable; the rest is gone.
void cut() {
    // Keeps a file with two durable names from being listed twice.
    std::set<Node*> seen;
    std::vector<NodePtr> reached = {state.root};
    seen.insert(state.root.get());
    // Goes by index because push_back may move the vector's elements. The inner loop is not
    // disturbed by that: its map lives in the node, not in the vector.
    for (std::size_t i = 0; i < reached.size(); ++i) {
        for (const auto& [name, child] : reached[i]->durableEntries) {
            if (seen.insert(child.get()).second) {
                reached.push_back(child);
            }
        }
    }
    for (const NodePtr& node : reached) {
        node->attributes = node->durableAttributes;
        node->data = node->durableData;
        node->entries = node->durableEntries;
        node->links = 0;
    }
    // A pass of its own, after every count is back to 0. In a single pass, a child restored after
    // its parent would lose the link just counted. A file with two durable names ends at 2.
    for (const NodePtr& node : reached) {
        for (const auto& [name, child] : node->entries) {
            child->links += 1;
        }
    }
}

// Leaves entries out: a name is made durable by syncing the directory it is in, not the file it
// leads to.
void makeDurable(Node& node) {
    node.durableAttributes = node.attributes;
    node.durableData = node.data;
}

// Walks the live names, so a file that is open but already unlinked is not reached.
void syncEverything(const NodePtr& node) {
    makeDurable(*node);
    node->durableEntries = node->entries;
    for (const auto& [name, child] : node->entries) {
        syncEverything(child);
    }
}

void* initialise(fuse_conn_info*, fuse_config* config) {
    // Nothing kept by the kernel: every look, read and write comes here, so that what a cut
    // leaves is what is seen.
    config->entry_timeout = 0;
    // With these timeouts at 0 the kernel asks again each time, so attributes and missing names
    // from before a cut are not reused.
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    // Reports the inode numbers given by makeNode instead of ones made up by libfuse.
    config->use_ino = 1;
    // Otherwise libfuse renames an open file to a hidden name when it is unlinked, which would put
    // a rename where the tested program asked for a removal.
    config->hard_remove = 1;
    config->nullpath_ok = 1;
    config->direct_io = 1;
    config->kernel_cache = 0;
    return nullptr;
}

int getAttributes(const char* path, struct stat* st, fuse_file_info* fi) {
    const NodePtr node = nodeOf(path, fi);
    if (!node) {
        return -ENOENT;
    }
    *st = {};
    st->st_ino = node->ino;
    st->st_mode = node->attributes.mode;
    st->st_nlink = linksOf(*node);
    st->st_uid = node->attributes.uid;
    st->st_gid = node->attributes.gid;
    // A directory has no bytes here, so it reports one block's size.
    st->st_size = node->isDirectory() ? 4096 : static_cast<off_t>(node->data.size());
    st->st_blksize = 4096;
    // Counts units of 512 bytes, rounded up: 513 bytes give 1024 / 512 = 2, and an empty file
    // gives 0.
    st->st_blocks = (st->st_size + 511) / 512;
    st->st_atim = node->attributes.atime;
    st->st_mtim = node->attributes.mtime;
    st->st_ctim = node->attributes.ctime;
    return 0;
}

int readLink(const char* path, char* buffer, size_t size) {
    const NodePtr node = find(path);
    if (!node || !S_ISLNK(node->attributes.mode)) {
        return node ? -EINVAL : -ENOENT;
    }
    // Leaves room for the terminating null: a buffer of 5 takes 4 bytes of a longer target. FUSE
    // expects 0 on success, not the length that readlink(2) returns.
    const std::size_t n = std::min(size - 1, node->data.size());
    std::memcpy(buffer, node->data.data(), n);
    buffer[n] = '\0';
    return 0;
}

// A new name in its directory.
int addEntry(const char* path, const NodePtr& node) {
    std::string name;
    const NodePtr parent = parentOf(path, name);
    if (!parent) {
        return -ENOENT;
    }
    if (parent->entries.count(name) != 0) {
        return -EEXIST;
    }
    // The name goes into the live entries only, so until the parent directory is synced a cut
    // takes it away again.
    parent->entries[name] = node;
    node->links += 1;
    touchModify(*parent);
    return 0;
}

int makeSpecial(const char* path, mode_t mode, dev_t) {
    // Named pipes and regular files only; sockets and device nodes are refused.
    if (!S_ISFIFO(mode) && !S_ISREG(mode)) {
        return -EPERM;
    }
    return addEntry(path, makeNode(mode));
}

int makeDirectory(const char* path, mode_t mode) {
    // The mask drops any type bits that came with the mode, so that S_IFDIR alone sets the type.
    return addEntry(path, makeNode(S_IFDIR | (mode & 07777)));
}

int removeEntry(const char* path, bool directory) {
    std::string name;
    const NodePtr parent = parentOf(path, name);
    const auto it = parent ? parent->entries.find(name) : Entries::iterator{};
    // The parent is tested first, because without one the iterator belongs to no map and must not
    // be compared.
    if (!parent || it == parent->entries.end()) {
        return -ENOENT;
    }
    // A copy of the pointer, since erasing the entry may drop the last other reference while the
    // node is still to be updated.
    const NodePtr node = it->second;
    if (directory != node->isDirectory()) {
        return directory ? -ENOTDIR : -EISDIR;
    }
    if (directory && !node->entries.empty()) {
        return -ENOTEMPTY;
    }
    // The durable entries keep the name if they had it, so a cut before the directory's next sync
    // brings the file back.
    parent->entries.erase(it);
    node->links -= 1;
    touchChange(*node);
    touchModify(*parent);
    return 0;
}

int unlinkFile(const char* path) {
    return removeEntry(path, false);
}

int removeDirectory(const char* path) {
    return removeEntry(path, true);
}

int makeSymlink(const char* target, const char* path) {
    const NodePtr node = makeNode(S_IFLNK | 0777);
    node->data = target;
    // The target is durable from the start, so a link whose name survives a cut still points
    // somewhere; a regular file in its place would come back empty.
    node->durableData = target;
    return addEntry(path, node);
}

int renameEntry(const char* from, const char* to, unsigned int flags) {
    // Refuses the other flags, such as RENAME_EXCHANGE, rather than carrying out a plain rename in
    // their place.
    if ((flags & ~RENAME_NOREPLACE) != 0) {
        return -EINVAL;
    }
    std::string fromName;
    std::string toName;
    const NodePtr fromParent = parentOf(from, fromName);
    const NodePtr toParent = parentOf(to, toName);
    if (!fromParent || !toParent) {
        return -ENOENT;
    }
    const auto it = fromParent->entries.find(fromName);
    if (it == fromParent->entries.end()) {
        return -ENOENT;
    }
    const NodePtr node = it->second;
    const auto there = toParent->entries.find(toName);
    if (there != toParent->entries.end()) {
        const NodePtr replaced = there->second;
        // Both names already lead to the same file; rename then succeeds and leaves both in place.
        if (replaced == node) {
            return 0;
        }
        if ((flags & RENAME_NOREPLACE) != 0) {
            return -EEXIST;
        }
        if (replaced->isDirectory() != node->isDirectory()) {
            return replaced->isDirectory() ? -EISDIR : -ENOTDIR;
        }
        if (replaced->isDirectory() && !replaced->entries.empty()) {
            return -ENOTEMPTY;
        }
        // Only the replaced node loses a link. The moved one swaps one name for another, so its
        // count stands.
        replaced->links -= 1;
        touchChange(*replaced);
    }
    // Only live names move. Between two directories, each needs its own sync: with just the new
    // one synced, a cut can leave the file under both names; with just the old one synced, under
    // neither.
    fromParent->entries.erase(fromName);
    toParent->entries[toName] = node;
    touchChange(*node);
    touchModify(*fromParent);
    touchModify(*toParent);
    return 0;
}

int makeLink(const char* from, const char* to) {
    const NodePtr node = find(from);
    if (!node) {
        return -ENOENT;
    }
    // A directory keeps a single name, as linksOf assumes when it counts 2 and the subdirectories.
    if (node->isDirectory()) {
        return -EPERM;
    }
    const int result = addEntry(to, node);
    if (result == 0) {
        touchChange(*node);
    }
    return result;
}

int changeMode(const char* path, mode_t mode, fuse_file_info* fi) {
    const NodePtr node = nodeOf(path, fi);
    if (!node) {
        return -ENOENT;
    }
    // Keeps the type and replaces the permissions: 0100644 with a mode of 0600 becomes 0100600.
    node->attributes.mode = (node->attributes.mode & S_IFMT) | (mode & 07777);
    touchChange(*node);
    return 0;
}

int changeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    const NodePtr node = nodeOf(path, fi);
    if (!node) {
        return -ENOENT;
    }
    // An id of -1 means leave it unchanged, as in chown(2).
    if (uid != static_cast<uid_t>(-1)) {
        node->attributes.uid = uid;
    }
    if (gid != static_cast<gid_t>(-1)) {
        node->attributes.gid = gid;
    }
    touchChange(*node);
    return 0;
}

int truncateFile(const char* path, off_t size, fuse_file_info* fi) {
    const NodePtr node = nodeOf(path, fi);
    if (!node) {
        return -ENOENT;
    }
    if (node->isDirectory()) {
        return -EISDIR;
    }
    // Growing fills with zero bytes. The durable bytes stay as they were, so a cut undoes an
    // unsynced truncation.
    node->data.resize(static_cast<std::size_t>(size), '\0');
    touchModify(*node);
    return 0;
}

// Numbers only count up, so one that was released is not given out again. Of the open flags just
// O_APPEND is remembered.
std::uint64_t newHandle(const NodePtr& node, int flags) {
    const std::uint64_t handle = state.nextHandle++;
    state.handles[handle] = {node, (flags & O_APPEND) != 0};
    return handle;
}

int openFile(const char* path, fuse_file_info* fi) {
    const NodePtr node = find(path);
    if (!node) {
        return -ENOENT;
    }
    // Empties the live bytes only: what was synced before comes back if a cut arrives before the
    // next sync.
    if ((fi->flags & O_TRUNC) != 0 && (fi->flags & O_ACCMODE) != O_RDONLY) {
        node->data.clear();
        touchModify(*node);
    }
    fi->fh = newHandle(node, fi->flags);
    fi->direct_io = 1;
    return 0;
}

int createFile(const char* path, mode_t mode, fuse_file_info* fi) {
    // A file that is already there is opened, and so truncated if asked, unless O_EXCL demands a
    // new one.
    if (const NodePtr existing = find(path)) {
        if ((fi->flags & O_EXCL) != 0) {
            return -EEXIST;
        }
        return openFile(path, fi);
    }
    const NodePtr node = makeNode(S_IFREG | (mode & 07777));
    if (const int result = addEntry(path, node); result != 0) {
        return result;
    }
    fi->fh = newHandle(node, fi->flags);
    fi->direct_io = 1;
    return 0;
}

int readFile(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    const NodePtr node = nodeOf(path, fi);
    if (!node) {
        return -ENOENT;
    }
    if (state.readsFail) {
        return -EIO;
    }
    const auto at = static_cast<std::size_t>(offset);
    // Answers end of file, and also keeps the subtraction below from wrapping around. With 10
    // bytes, a read of 4096 at offset 8 gives 2.
    if (at >= node->data.size()) {
        return 0;
    }
    const std::size_t n = std::min(size, node->data.size() - at);
    std::memcpy(buffer, node->data.data() + at, n);
    return static_cast<int>(n);
}

int writeFile(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    const NodePtr node = nodeOf(path, fi);
    if (!node) {
        return -ENOENT;
    }
    auto at = static_cast<std::size_t>(offset);
    const auto it = state.handles.find(fi->fh);
    // An append goes to the present end, whatever offset came with it.
    if (it != state.handles.end() && it->second.append) {
        at = node->data.size();
    }
    // A write beyond the end leaves zero bytes in the gap: 4 bytes at offset 10 of a 5-byte file
    // make it 14 long, with 5 to 9 zero.
    if (node->data.size() < at + size) {
        node->data.resize(at + size, '\0');
    }
    std::memcpy(node->data.data() + at, buffer, size);
    touchModify(*node);
    return static_cast<int>(size);
}

int fileSystemStatus(const char*, struct statvfs* st) {
    *st = {};
    st->f_bsize = st->f_frsize = 4096;
    // Fixed figures, whatever is stored: 2^20 blocks of 4096 bytes, 4 GiB, all reported free.
    st->f_blocks = st->f_bfree = st->f_bavail = 1 << 20;
    st->f_files = st->f_ffree = 1 << 20;
    st->f_namemax = 255;
    return 0;
}

// Called when a descriptor is closed. It succeeds without making anything durable, since closing a
// file is no sync.
int flushFile(const char*, fuse_file_info*) {
    return 0;
}

int releaseHandle(const char*, fuse_file_info* fi) {
    // Serves files and directories alike. If no name, live or durable, leads to the node and no
    // other handle holds it, its bytes go here.
    state.handles.erase(fi->fh);
    return 0;
}

// The unnamed argument tells fdatasync from fsync; both store data and attributes here.
int syncFile(const char* path, int, fuse_file_info* fi) {
    const NodePtr node = nodeOf(path, fi);
    if (!node) {
        return -ENOENT;
    }
    // Returns before makeDurable, so what a failed sync was to cover is still lost in a cut.
    if (state.syncsFail) {
        return -EIO;
    }
    makeDurable(*node);
    return 0;
}

// A directory's fsync makes its names durable, and its own attributes.
int syncDirectory(const char* path, int, fuse_file_info* fi) {
    const NodePtr node = nodeOf(path, fi);
    if (!node) {
        return -ENOENT;
    }
    if (state.syncsFail) {
        return -EIO;
    }
    // Goes one level deep: the files named here still need syncs of their own for their contents.
    node->durableEntries = node->entries;
    node->durableAttributes = node->attributes;
    return 0;
}

int setAttribute(const char* path, const char* name, const char* value, size_t size, int) {
    // Commands are taken on the mount point itself, whose path has no parts.
    if (std::string_view(name) != commandAttribute || partsOf(path).size() != 0) {
        return -ENOTSUP;
    }
    // The value comes with a length and need not end in a null, so the view is built from both.
    const std::string_view command(value, size);
    if (command == "cut") {
        cut();
    } else if (command == "sync") {
        syncEverything(state.root);
    } else if (command == "fail-reads" || command == "reads-ok") {
        // Either command of the pair lands here, and the comparison gives the new setting: true
        // for fail-reads, false for reads-ok.
        state.readsFail = command == "fail-reads";
    } else if (command == "fail-syncs" || command == "syncs-ok") {
        state.syncsFail = command == "fail-syncs";
    } else {
        return -EINVAL;
    }
    return 0;
}

// Commands are acted on and not stored, so there is no attribute to read, list or remove.
int getAttribute(const char*, const char*, char*, size_t) {
    return -ENODATA;
}

int listAttributes(const char*, char*, size_t) {
    return 0;
}

int removeAttribute(const char*, const char*) {
    return -ENODATA;
}

int openDirectory(const char* path, fuse_file_info* fi) {
    const NodePtr node = find(path);
    if (!node) {
        return -ENOENT;
    }
    if (!node->isDirectory()) {
        return -ENOTDIR;
    }
    fi->fh = newHandle(node, 0);
    return 0;
}

int readDirectory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
                  fuse_readdir_flags) {
    const NodePtr node = nodeOf(path, fi);
    if (!node) {
        return -ENOENT;
    }
    // An offset of 0 in each call tells libfuse to collect the whole listing in one go, so the
    // offset argument is not needed.
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const auto& [name, child] : node->entries) {
        struct stat st = {};
        st.st_ino = child->ino;
        st.st_mode = child->attributes.mode;
        fill(buffer, name.c_str(), &st, 0, fuse_fill_dir_flags{});
    }
    return 0;
}

int checkAccess(const char* path, int) {
    // Looks only at whether the name exists; permissions are left to the kernel by the
    // default_permissions option in main.
    return find(path) ? 0 : -ENOENT;
}

int setTimes(const char* path, const timespec times[2], fuse_file_info* fi) {
    const NodePtr node = nodeOf(path, fi);
    if (!node) {
        return -ENOENT;
    }
    // Read once, so that both times are equal when both are set to now. A field marked UTIME_OMIT
    // keeps its value.
    const timespec t = now();
    timespec* const fields[2] = {&node->attributes.atime, &node->attributes.mtime};
    for (int i = 0; i < 2; ++i) {
        if (times == nullptr || times[i].tv_nsec == UTIME_NOW) {
            *fields[i] = t;
        } else if (times[i].tv_nsec != UTIME_OMIT) {
            *fields[i] = times[i];
        }
    }
    touchChange(*node);
    return 0;
}

fuse_operations operations() {
    fuse_operations ops{};
    ops.getattr = getAttributes;
    ops.readlink = readLink;
    ops.mknod = makeSpecial;
    ops.mkdir = makeDirectory;
    ops.unlink = unlinkFile;
    ops.rmdir = removeDirectory;
    ops.symlink = makeSymlink;
    ops.rename = renameEntry;
    ops.link = makeLink;
    ops.chmod = changeMode;
    ops.chown = changeOwner;
    ops.truncate = truncateFile;
    ops.open = openFile;
    ops.read = readFile;
    ops.write = writeFile;
    ops.statfs = fileSystemStatus;
    ops.flush = flushFile;
    ops.release = releaseHandle;
    ops.fsync = syncFile;
    ops.setxattr = setAttribute;
    ops.getxattr = getAttribute;
    ops.listxattr = listAttributes;
    ops.removexattr = removeAttribute;
    ops.opendir = openDirectory;
    ops.readdir = readDirectory;
    ops.releasedir = releaseHandle;
    ops.fsyncdir = syncDirectory;
    ops.init = initialise;
    ops.access = checkAccess;
    ops.create = createFile;
    ops.utimens = setTimes;
    return ops;
}

int usage() {
    std::fprintf(stderr, "usage: power_cut_fs MOUNTPOINT [cut|sync|fail-reads|reads-ok|"
                         "fail-syncs|syncs-ok]\n");
    // Differs from the 1 that main returns when a command could not be delivered.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3) {
        const std::string_view command = argv[2];
        // The sending process has an empty state of its own; the kernel carries the command to the
        // process that serves the mount.
        if (::setxattr(argv[1], commandAttribute, command.data(), command.size(), 0) != 0) {
            std::fprintf(stderr, "power_cut_fs: %s on %s: %s\n", argv[2], argv[1],
                         std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        return usage();
    }
    // Must exist before fuse_main, since find and parentOf start from it. While state.root is
    // still null, makeNode takes the owner from this process.
    state.root = makeNode(S_IFDIR | 0755);
    state.root->links = 1;
    // default_permissions has the kernel check access against the mode and owner reported by
    // getAttributes. It is a std::string because the argument array needs writable characters.
    std::string options = "default_permissions,fsname=power_cut_fs";
    char* arguments[] = {argv[0],
                         const_cast<char*>("-f"),
                         const_cast<char*>("-s"),
                         const_cast<char*>("-o"),
                         options.data(),
                         argv[1]};
    const fuse_operations ops = operations();
    // The 6 is the length of the array above and must change with it. The call returns once the
    // file system is unmounted, and everything it held goes with the process.
    return fuse_main(6, arguments, &ops, nullptr);
}

#include "reader/file_replace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace txt {

#if !defined(_WIN32)

namespace {

[[noreturn]] void Fail(FileReplaceError::Stage stage, int error)
{
    throw FileReplaceError(stage, std::strerror(error));
}

// The file a path names in the end: a symbolic link is followed, a missing file is itself.
std::string FinalPath(const std::string& path)
{
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string resolved(real);
        std::free(real);
        return resolved;
    }
    return path;  // a dangling link: the rename replaces the link itself
}

mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string FolderOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
}

std::string NameOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

bool IsAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Removes what an interrupted save of the target left beside it: a temporary of the earlier
// naming (".name.XXXXXX", six letters or digits) or of today's (the save name). Regular files
// only.
void RemoveStaleTemporaries(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string prefix = "." + NameOf(target) + ".";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string tail = name.substr(prefix.size());
        if (!std::all_of(tail.begin(), tail.end(), IsAlnum)) continue;
        struct stat st {};
        const std::string path = folder + "/" + name;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
    }
    closedir(dir);
}

// The new file while it is written. Where the file system allows, it has no name until it is
// whole (O_TMPFILE), so a kill leaves nothing behind; it is then linked under the save name and
// renamed over the target. Elsewhere it is made under the save name at once. The save name is
// the same for every save of a target, so that what a kill leaves is taken again by the next.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target) : folder_(FolderOf(target)), path_(SaveTemporaryPath(target))
    {
        RemoveStaleTemporaries(target);
#if defined(O_TMPFILE)
        fd_ = open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            unnamed_ = true;
            return;
        }
#endif
        unlink(path_.c_str());
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) Fail(FileReplaceError::Stage::Create, errno);
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0) close(fd_);
        if (named_ && !kept_) unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const
    {
        return fd_;
    }
    // Gives the whole file its save name (it has one already unless it was made unnamed).
    void Name()
    {
        if (unnamed_) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            unlink(path_.c_str());
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0)
                Fail(FileReplaceError::Stage::Create, errno);
        }
        named_ = true;
    }
    const std::string& path() const
    {
        return path_;
    }
    void Close()
    {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) Fail(FileReplaceError::Stage::Write, errno);
    }
    void Keep()
    {
        kept_ = true;
    }

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
    bool unnamed_ = false;
    bool named_ = false;
    bool kept_ = false;
};

void SyncFolderOf(const std::string& target)
{
    const int fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);  // the rename itself is durable only once the folder is
    close(fd);
}

}  // namespace

std::string SaveTemporaryPath(const std::string& target)
{
    const std::string folder = target.rfind('/') == std::string::npos ? std::string() : FolderOf(target) + "/";
    return folder + "." + NameOf(target) + ".saving";
}

void ReplaceFile(const std::string& path, std::string_view bytes)
{
    ReplaceFile(path, [bytes](const BlockWriter& write) { write(bytes); });
}

void ReplaceFile(const std::string& path, const std::function<void(const BlockWriter&)>& produce)
{
    const std::string target = FinalPath(path);
    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) Fail(FileReplaceError::Stage::Create, EISDIR);

    TemporaryFile temporary(target);
    if (exists) {
        // The owner and group stay where the system lets them; the mode always does.
        if (fchown(temporary.fd(), old.st_uid, old.st_gid) != 0) {
            // Not ours to give away: the new file then belongs to whoever saves it.
        }
        fchmod(temporary.fd(), old.st_mode & 07777);
    } else {
        fchmod(temporary.fd(), NewFileMode());
    }
    produce([&temporary](std::string_view bytes) {
        const char* data = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t wrote = write(temporary.fd(), data, left);
            if (wrote < 0) {
                if (errno == EINTR) continue;
                Fail(FileReplaceError::Stage::Write, errno);
            }
            data += wrote;
            left -= static_cast<std::size_t>(wrote);
        }
    });
    if (fsync(temporary.fd()) != 0) Fail(FileReplaceError::Stage::Write, errno);
    temporary.Name();
    temporary.Close();
    if (rename(temporary.path().c_str(), target.c_str()) != 0) Fail(FileReplaceError::Stage::Create, errno);
    temporary.Keep();
    SyncFolderOf(target);
}

#else

std::string SaveTemporaryPath(const std::string& target)
{
    return target + ".saving";
}

void ReplaceFile(const std::string& path, std::string_view bytes)
{
    ReplaceFile(path, [bytes](const BlockWriter& write) { write(bytes); });
}

void ReplaceFile(const std::string& path, const std::function<void(const BlockWriter&)>& produce)
{
    namespace fs = std::filesystem;
    const fs::path target = fs::u8path(path);
    fs::path temporary = target;
    temporary += ".saving";
    std::FILE* f = _wfopen(temporary.c_str(), L"wb");
    if (!f) throw FileReplaceError(FileReplaceError::Stage::Create, std::strerror(errno));
    bool wrote = true;
    try {
        produce([f, &wrote](std::string_view bytes) {
            if (wrote) wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        });
    } catch (...) {
        // What made the bytes failed part way: the target stays as it was, and no other file.
        std::fclose(f);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    const bool flushed = std::fflush(f) == 0;
    std::fclose(f);
    std::error_code error;
    if (!wrote || !flushed) {
        fs::remove(temporary, error);
        throw FileReplaceError(FileReplaceError::Stage::Write, std::strerror(errno));
    }
    fs::rename(temporary, target, error);  // MoveFileEx with replacement
    if (error) {
        fs::remove(temporary, error);
        throw FileReplaceError(FileReplaceError::Stage::Create, error.message());
    }
}

#endif

}  // namespace txt

#include "reader/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#if !defined(_WIN32)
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

class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& target)
    {
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        path_ = folder + "." + name + ".XXXXXX";
        fd_ = mkstemp(path_.data());
        if (fd_ < 0) Fail(FileReplaceError::Stage::Create, errno);
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0) close(fd_);
        if (!kept_) unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    void Close()
    {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) Fail(FileReplaceError::Stage::Write, errno);
    }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
};

void SyncFolderOf(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);  // the rename itself is durable only once the folder is
    close(fd);
}

}  // namespace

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
    temporary.Close();
    if (rename(temporary.path().c_str(), target.c_str()) != 0) Fail(FileReplaceError::Stage::Create, errno);
    temporary.Keep();
    SyncFolderOf(target);
}

#else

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

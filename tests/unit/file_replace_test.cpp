#include "reader/file_replace.h"

#include <gtest/gtest.h>

#include "tests/unit/file_size_limit.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace txt;
using txt::test::FileSizeLimit;
namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder()
    {
        std::string tmpl = (fs::temp_directory_path() / "replace-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~Folder() { fs::remove_all(path); }
    std::string File(const char* name) const { return (path / name).string(); }
    std::size_t Count() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
    }
};

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

mode_t Mode(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(ReplaceFile, ReplacesAndKeepsThePermissions)
{
    Folder folder;
    const std::string target = folder.File("book.txt");
    Write(target, "old text, longer than the new one");
    chmod(target.c_str(), 0640);
    ReplaceFile(target, "new");
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Mode(target), 0640u);
    EXPECT_EQ(folder.Count(), 1u);  // no temporary file left behind
}

TEST(ReplaceFile, NewFileGetsTheUsualMode)
{
    Folder folder;
    const mode_t mask = umask(022);
    ReplaceFile(folder.File("new.txt"), std::string("a\0b", 3));
    umask(mask);
    EXPECT_EQ(Read(folder.File("new.txt")), std::string("a\0b", 3));
    EXPECT_EQ(Mode(folder.File("new.txt")), 0644u);
}

TEST(ReplaceFile, FollowsASymbolicLink)
{
    Folder folder;
    Write(folder.File("real.txt"), "old");
    fs::create_symlink(folder.File("real.txt"), folder.File("link.txt"));
    ReplaceFile(folder.File("link.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(folder.File("link.txt")));
    EXPECT_EQ(Read(folder.File("real.txt")), "new");
}

TEST(ReplaceFile, AFailedWriteLeavesTheOldFile)
{
    Folder folder;
    const std::string target = folder.File("book.txt");
    Write(target, "the old book");
    try {
        FileSizeLimit limit(4096);
        ReplaceFile(target, std::string(64 * 1024, 'x'));
        FAIL() << "the write should have failed";
    } catch (const FileReplaceError& e) {
        EXPECT_EQ(e.stage(), FileReplaceError::Stage::Write);
        EXPECT_NE(std::string(e.what()), "");
    }
    EXPECT_EQ(Read(target), "the old book");
    EXPECT_EQ(folder.Count(), 1u);
}

TEST(ReplaceFile, UncreatableTargetsFailAtCreation)
{
    Folder folder;
    fs::create_directory(folder.path / "dir.txt");
    for (const std::string& target : {folder.File("no/such/folder/x.txt"), folder.File("dir.txt")}) {
        try {
            ReplaceFile(target, "x");
            ADD_FAILURE() << target;
        } catch (const FileReplaceError& e) {
            EXPECT_EQ(e.stage(), FileReplaceError::Stage::Create) << target;
        }
    }
    EXPECT_TRUE(fs::is_directory(folder.path / "dir.txt"));
}

TEST(ReplaceFile, BlocksAreWrittenInOrderAndAFailureAmongThemLeavesTheOldFile)
{
    // A save that converts as it writes: the blocks make the file; a failure after some were
    // written (a conversion that throws, a full disk) leaves the old file and no other.
    Folder folder;
    const std::string target = folder.File("book.txt");
    Write(target, "the old book");
    ReplaceFile(target, [](const BlockWriter& write) {
        write("one ");
        write("");
        write("two");
    });
    EXPECT_EQ(Read(target), "one two");

    EXPECT_THROW(ReplaceFile(target,
                             [](const BlockWriter& write) {
                                 write("half of it");
                                 throw std::runtime_error("no more");
                             }),
                 std::runtime_error);
    EXPECT_EQ(Read(target), "one two");
    try {
        FileSizeLimit limit(4096);
        ReplaceFile(target, [](const BlockWriter& write) {
            for (int i = 0; i < 16; ++i) write(std::string(1024, 'x'));
        });
        FAIL() << "the write should have failed";
    } catch (const FileReplaceError& e) {
        EXPECT_EQ(e.stage(), FileReplaceError::Stage::Write);
    }
    EXPECT_EQ(Read(target), "one two");
    EXPECT_EQ(folder.Count(), 1u);
}

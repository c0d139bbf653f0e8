// A settings write stopped at each of its steps in turn: the file always reads as its old or its
// new content, and the next write finds it whole and leaves it plain. Both layouts: a writable
// folder (the file is replaced) and a folder that may not be written holding a Config.ini that
// may (the file is rewritten in place).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kill_switch.h"
#include "settings/profile_file.h"

using namespace txt;
namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A Config.ini of some size, as the reader leaves it after reading a few hundred books.
std::string ManyBooks()
{
    std::string out = "[font]\r\nfont-size=12\r\nfont-name=SimSun\r\n";
    for (int i = 0; i < 600; ++i)
        out += "[book" + std::to_string(i) + "]\r\nmarkid=" + std::to_string(i * 7) + "\r\nstartid=87\r\n";
    return out;
}

enum class Layout { WritableFolder, WriteProtectedFolder };

class Folder {
public:
    explicit Folder(Layout layout) : layout_(layout)
    {
        char pattern[] = "/tmp/profile_kill_XXXXXX";
        path_ = ::mkdtemp(pattern);
        ::chmod(path_.c_str(), 0777);
    }
    ~Folder()
    {
        ::chmod(path_.c_str(), 0777);
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string Config() const { return path_ + "/Config.ini"; }
    // The folder with only the starting content in it, laid out as the test wants it.
    void Reset(const std::string& content)
    {
        ::chmod(path_.c_str(), 0777);
        for (const auto& entry : fs::directory_iterator(path_)) fs::remove(entry.path());
        Spit(Config(), content);
        ::chmod(Config().c_str(), 0666);
        if (layout_ == Layout::WriteProtectedFolder) ::chmod(path_.c_str(), 0555);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
        return names;
    }

private:
    Layout layout_;
    std::string path_;
};

int InChild(int killAt, const std::function<void()>& work)
{
    return killswitch::RunInChild(killAt, work, /*unprivileged=*/true);
}

struct Change {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
};

const Change kChanges[] = {
    {"a longer value", "book3", "markid", "1234567890123"},
    {"a shorter value", "book599", "startid", "1"},
    {"a new section at the end", "new book", "markid", "0"},
    {"a value near the head", "font", "font-size", "9"},
};

void KillAtEveryStep(Layout layout)
{
    Folder folder(layout);
    const std::string old = ManyBooks();
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.what);
        const std::string wanted = ProfileReplace(old, change.section, change.key, change.value);
        int kills = 0;
        for (int step = 1;; ++step) {
            SCOPED_TRACE("stopped at changing call " + std::to_string(step));
            folder.Reset(old);
            const int status =
                InChild(step, [&] { WriteProfileString(folder.Config(), change.section, change.key, change.value); });
            ASSERT_TRUE(status == 0 || status == killswitch::kKilledStatus) << "status " << status;
            const std::string reads = ReadProfileContent(folder.Config());
            ASSERT_TRUE(reads == old || reads == wanted) << "the file reads as neither: " << reads.size()
                                                         << " bytes, old " << old.size() << ", new " << wanted.size();
            if (status == 0) {
                EXPECT_EQ(Slurp(folder.Config()), wanted) << "a finished write leaves the plain new content";
                break;
            }
            ++kills;

            // The next run's write finds the file as it reads and leaves it plain.
            ASSERT_EQ(InChild(0, [&] { WriteProfileString(folder.Config(), "after", "k", "v"); }), 0);
            EXPECT_EQ(Slurp(folder.Config()), ProfileReplace(reads, "after", "k", "v"));
            ASSERT_LT(step, 100) << "the write never finished";
        }
        EXPECT_GE(kills, 3) << "too few steps were stopped: is the switch in place?";
    }
}

TEST(ProfileKill, ReplacedFileReadsWholeAfterAKillAtEveryStep)
{
    KillAtEveryStep(Layout::WritableFolder);
}

TEST(ProfileKill, FileRewrittenInPlaceReadsWholeAfterAKillAtEveryStep)
{
    KillAtEveryStep(Layout::WriteProtectedFolder);
}

// A file left with a whole record by a writer that stopped reads as the record even by a reader
// that comes before the next write; a record cut short reads as the content before it.
TEST(ProfileKill, ReadersTakeOnlyAWholeRecord)
{
    Folder folder(Layout::WriteProtectedFolder);
    const std::string old = ManyBooks();
    std::vector<std::string> seen;
    for (int step = 1; step < 100; ++step) {
        folder.Reset(old);
        if (InChild(step, [&] { WriteProfileString(folder.Config(), "book1", "markid", "0"); }) == 0) break;
        seen.push_back(ReadProfileString(folder.Config(), "book1", "markid"));
    }
    // Some stops leave the old value, some (after the record is whole) the new one.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "7"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "0"), seen.end());
}

}  // namespace

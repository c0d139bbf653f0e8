// A save stopped at each of its steps: the book reads as its old or its new bytes, and the next
// save leaves nothing beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "kill_switch.h"
#include "reader/file_replace.h"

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

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReplaceFileKill, AKilledSaveLeavesTheBookWholeAndTheNextSaveLeavesNothingBeside)
{
    char pattern[] = "/tmp/replace_kill_XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    const std::string book = folder + "/book.txt";
    const std::string old(300000, 'o');
    const std::string saved(200000, 'n');
    int kills = 0;
    for (int step = 1; step < 100; ++step) {
        SCOPED_TRACE("stopped at changing call " + std::to_string(step));
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        Spit(book, old);
        // What a save of an earlier build left when it was killed.
        Spit(folder + "/.book.txt.Ab12Cd", "half a book");
        const int status = killswitch::RunInChild(
            step, [&] { ReplaceFile(book, saved); }, false);
        ASSERT_TRUE(status == 0 || status == killswitch::kKilledStatus) << "status " << status;
        const std::string reads = Slurp(book);
        ASSERT_TRUE(reads == old || reads == saved) << reads.size() << " bytes";
        if (status == 0) {
            EXPECT_EQ(reads, saved);
            EXPECT_EQ(Names(folder), std::vector<std::string>{"book.txt"});
            break;
        }
        ++kills;
        ReplaceFile(book, "again");
        EXPECT_EQ(Slurp(book), "again");
        EXPECT_EQ(Names(folder), std::vector<std::string>{"book.txt"}) << "a temporary was left behind";
    }
    EXPECT_GE(kills, 2);
    fs::remove_all(folder);
}

// A file of the user's that only looks like a temporary stays.
TEST(ReplaceFileKill, OnlyTheReadersOwnNamingIsRemoved)
{
    char pattern[] = "/tmp/replace_kill_XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    const std::string book = folder + "/book.txt";
    Spit(book, "old");
    for (const char* name : {".book.txt.notes", ".book.txt.Ab12Cd7", ".other.txt.Ab12Cd", "book.txt.Ab12Cd"})
        Spit(folder + "/" + name, "keep");
    fs::create_directory(folder + "/.book.txt.folder");
    ReplaceFile(book, "new");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{".book.txt.Ab12Cd7", ".book.txt.folder", ".book.txt.notes",
                                                       ".other.txt.Ab12Cd", "book.txt", "book.txt.Ab12Cd"}));
    fs::remove_all(folder);
}

}  // namespace

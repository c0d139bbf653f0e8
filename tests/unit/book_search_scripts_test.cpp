// Finding a word typed in either script (简繁通搜): hits at the book's own characters, the word's
// conversions that change words or their length, and a search without OpenCC's data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "reader/book_search.h"
#include "reader/script_forms.h"

using namespace txt;

namespace {

const ScriptForms& Forms()
{
    static const std::shared_ptr<const ScriptForms> forms = ScriptForms::Shared();
    return *forms;
}

// The hits' own text in the book, as UTF-8, and their offsets.
struct Found {
    std::vector<std::string> words;
    std::vector<std::size_t> offsets;
};

Found Find(const std::string& book, const std::string& query, const ScriptForms* forms,
           std::size_t blockBytes = 1 << 20)
{
    Found found;
    SearchLimits limits;
    limits.blockBytes = blockBytes;
    SearchBook(
        book, query, std::stop_token(),
        [&](std::span<const SearchHit> hits) {
            for (const SearchHit& hit : hits) {
                found.words.push_back(Gb18030ToUtf8(std::string_view(book).substr(hit.offset, hit.length)));
                found.offsets.push_back(hit.offset);
            }
        },
        limits, forms);
    return found;
}

struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        path = std::filesystem::temp_directory_path() / ("book_search_scripts_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST(BookSearchScripts, FindsTheWordInEitherScriptAtTheBooksOwnCharacters)
{
    const struct {
        const char* book;
        const char* query;
        std::vector<std::string> hits;  // the book's own text of each hit, in order
    } rows[] = {
        // Simplified typed, traditional book; the phrase's characters are one-to-many.
        {"她的頭髮很長，頭發也可。", "头发", {"頭髮", "頭發"}},
        {"乾淨的衣服，他幹活。乾隆年間", "干净", {"乾淨"}},
        // One character finds each character it is simplified from (发 from 發 and 髮; 干 from
        // 乾 and 幹), but not one that merely looks alike.
        {"頭髮與發現，划船與畫畫", "发", {"髮", "發"}},
        {"乾淨的衣服，他幹活。", "干", {"乾", "幹"}},
        {"皇后在後宮，後來", "后来", {"後來"}},
        // Traditional typed, simplified book; Taiwanese and Hong Kong variants of a character.
        {"她的头发很长。后来", "頭髮", {"头发"}},
        {"後來裡面，里面，裏面", "里面", {"裡面", "里面", "裏面"}},
        // Words that Taiwan writes otherwise, one of them longer: the hit is the book's length.
        {"這個軟體很好，那個軟件", "软件", {"軟體", "軟件"}},
        {"插上隨身碟。", "U盘", {"隨身碟"}},
        {"插上U盘。", "隨身碟", {"U盘"}},
        // Latin letters still match in either case and width, next to converted characters.
        {"ｕ盤和u盘", "U盘", {"ｕ盤", "u盘"}},
        // A word written the same in both scripts finds what the plain search does.
        {"你好，你好。", "你好", {"你好", "你好"}},
        {"没有这个词", "宝藏", {}},
        // Hits do not overlap; a character is never found across two characters' bytes.
        {"頭髮頭髮頭", "头发头", {"頭髮頭"}},
        {"偷冥第一章", "第", {"第"}},
    };
    for (const auto& row : rows) {
        const std::string book = Utf8ToGb18030(row.book);
        const std::string query = Utf8ToGb18030(row.query);
        const Found found = Find(book, query, &Forms());
        EXPECT_EQ(found.words, row.hits) << row.query << " in " << row.book;
        // The same hits whatever block a hit starts or ends in.
        for (std::size_t block : {1u, 2u, 3u, 5u}) {
            EXPECT_EQ(Find(book, query, &Forms(), block).offsets, found.offsets)
                << row.query << " in " << row.book << ", blocks of " << block;
        }
    }
}

TEST(BookSearchScripts, WithoutTheOptionOnlyTheTypedFormIsFound)
{
    const std::string book = Utf8ToGb18030("她的頭髮很長，她的头发很长");
    const Found found = Find(book, Utf8ToGb18030("头发"), nullptr);
    EXPECT_EQ(found.words, (std::vector<std::string>{"头发"}));
}

TEST(BookSearchScripts, ACharacterOutsideGbkMatchesItsOtherForms)
{
    // 𫔀 is four bytes in the text model, its forms two: each hit keeps the book's own bytes.
    const std::string book = Utf8ToGb18030("煉鋼、鍊子、𫔀、炼");
    EXPECT_EQ(Find(book, Utf8ToGb18030("鍊"), &Forms()).words, (std::vector<std::string>{"煉", "鍊", "𫔀", "炼"}));
    EXPECT_EQ(Find(book, Utf8ToGb18030("𫔀"), &Forms()).words, (std::vector<std::string>{"鍊", "𫔀"}));
    EXPECT_EQ(Find(book, Utf8ToGb18030("𫔀、"), &Forms()).words, (std::vector<std::string>{"𫔀、"}));
}

TEST(BookSearchScripts, VariantsAreTheWordAndOnlyConversionsThatChangeWhatIsFound)
{
    // 头发 and 頭髮 match character by character: one form is enough. 软件 also has 軟體.
    EXPECT_EQ(Forms().Variants(Utf8ToGb18030("头发")).size(), 1u);
    const std::vector<std::string> software = Forms().Variants(Utf8ToGb18030("软件"));
    ASSERT_EQ(software.size(), 2u);
    EXPECT_EQ(software[0], Utf8ToGb18030("软件"));
    EXPECT_EQ(Gb18030ToUtf8(software[1]), "軟體");
}

TEST(BookSearchScripts, MissingOrDamagedDataIsAnErrorWithTheReason)
{
    TempFolder folder;
    try {
        ScriptForms::Load(folder.path.string());
        FAIL() << "loaded from an empty folder";
    } catch (const ScriptDataError& e) {
        EXPECT_NE(std::string(e.what()).find(folder.path.string()), std::string::npos) << e.what();
    }
    // Every table there but one damaged.
    for (const auto& entry : std::filesystem::directory_iterator(ScriptConverter::DefaultDataFolder()))
        std::filesystem::copy(entry.path(), folder.path / entry.path().filename());
    std::ofstream(folder.path / "TSCharacters.ocd2", std::ios::trunc) << "OPENCCMARISA broken";
    EXPECT_THROW(ScriptForms::Load(folder.path.string()), ScriptDataError);
    std::filesystem::remove(folder.path / "TSCharacters.ocd2");
    std::filesystem::remove(folder.path / "s2twp.json");
    EXPECT_THROW(ScriptForms::Shared(folder.path.string()), ScriptDataError);
}

#include "settings/profile_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gbk.h"

using namespace txt;
namespace fs = std::filesystem;

namespace {

// A file as the Windows profile functions write it.
const std::string kWindowsFile =
    "[BackColor]\r\nbgcolor=16777215\r\n"
    "[font]\r\nfont-size=12\r\nfont-color=255\r\nfont-name=" +
    Gbk("宋体") +
    "\r\n"
    "[" +
    Gbk("红楼梦") + "]\r\nmarkid=3\r\nstartid=120\r\n";

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/profile_test_XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempFolder()
    {
        ::chmod(path_.c_str(), 0755);
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

TEST(ProfileLookup, ReadsFilesInTheWindowsFormatAndItsVariants)
{
    struct Case {
        const char* what;
        std::string content, section, key, expected;
    } cases[] = {
        {"written by Windows", kWindowsFile, Gbk("红楼梦"), "startid", "120"},
        {"typeface in GBK", kWindowsFile, "font", "font-name", Gbk("宋体")},
        {"section case", kWindowsFile, "backcolor", "bgcolor", "16777215"},
        {"key case", kWindowsFile, "FONT", "Font-Color", "255"},
        {"missing key", kWindowsFile, "font", "markid", ""},
        {"missing section", kWindowsFile, Gbk("水浒"), "markid", ""},
        {"no file content", "", "font", "font-size", ""},
        {"empty value reads as absent", "[a]\r\nk=\r\n", "a", "k", ""},
        {"key without equals sign", "[a]\r\nk\r\n", "a", "k", ""},
        {"blank lines and comments", "\r\n; note\r\n[a]\r\n\r\n;k=1\r\n  \r\nk=2\r\n", "a", "k", "2"},
        {"blanks around names and values", "  [ a ]  \r\n\t k \t=  v w \t\r\n", "a", "k", "v w"},
        {"double quotes", "[a]\r\nk=\" v \"\r\n", "a", "k", " v "},
        {"single quotes", "[a]\r\nk='v'\r\n", "a", "k", "v"},
        {"one quote is kept", "[a]\r\nk=\"v\r\n", "a", "k", "\"v"},
        {"unmatched quotes are kept", "[a]\r\nk=\"v'\r\n", "a", "k", "\"v'"},
        {"lines before the first section", "k=0\r\n[a]\r\nk=1\r\n", "a", "k", "1"},
        {"lines before the first section belong to none", "k=0\r\n[a]\r\n", "", "k", ""},
        {"repeated section: the first counts", "[a]\r\nx=1\r\n[b]\r\nk=2\r\n[A]\r\nk=3\r\n", "a", "k", ""},
        {"repeated key: the first counts", "[a]\r\nk=1\r\nK=2\r\n", "a", "k", "1"},
        {"LF line ends", "[a]\nj=0\nk=1\n[b]\nk=2\n", "b", "k", "2"},
        {"CR line ends", "[a]\rk=1\r[b]\rk=2\r", "a", "k", "1"},
        {"no line break at the end", "[a]\r\nk=1", "a", "k", "1"},
        {"value holds an equals sign", "[a]\r\nk=x=y\r\n", "a", "k", "x=y"},
        {"empty section name", "[b]\r\nk=1\r\n[]\r\nk=2\r\n", "", "k", "2"},
        {"blanks in the brackets", "[  ]\r\nk=2\r\n", "", "k", "2"},
        {"bracket inside a section name", "[a%5Db]\r\nk=1\r\n", "a]b", "k", "1"},
        {"line without a closing bracket is no section", "[a\r\nk=1\r\n", "a", "k", ""},
        // 0x81 0x5D: the second byte of a character is no closing bracket.
        {"bracket as a second byte", "[x\x81]\r\nk=1\r\n", "x", "k", ""},
        {"section ending in a bracket byte", "[x\x81]]\r\nk=1\r\n", "x\x81]", "k", "1"},
        // Letter case folds only on single-byte characters: 81 41 and 81 61 are two characters.
        {"second bytes are not folded", "[\x81\x41]\r\nk=1\r\n", "\x81\x61", "k", ""},
        {"second bytes match exactly", "[\x81\x41]\r\nk=1\r\n", "\x81\x41", "K", "1"},
        {"names passed with blanks", "[a]\r\nk=1\r\n", " a ", " k", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProfileLookup(c.content, c.section, c.key), c.expected) << c.what;
    }
}

TEST(ProfileLookup, GivesTheFirst2047BytesEvenWhenTheLastBeginsACharacter)
{
    const std::string ascii(3000, 'x');
    EXPECT_EQ(ProfileLookup("[a]\r\nk=" + ascii + "\r\n", "a", "k"), std::string(2047, 'x'));
    EXPECT_EQ(ProfileLookup("[a]\r\nk=" + std::string(2047, 'y') + "\r\n", "a", "k"), std::string(2047, 'y'));

    std::string chinese;
    for (int i = 0; i < 1500; ++i) chinese += Gbk("书");
    // Byte 2047 is the first byte of a character: it comes back all the same.
    EXPECT_EQ(ProfileLookup("[a]\r\nk=" + chinese + "\r\n", "a", "k"), chinese.substr(0, 2047));
    EXPECT_EQ(ProfileLookup("[a]\r\nk=z" + chinese + "\r\n", "a", "k"), "z" + chinese.substr(0, 2046));
}

TEST(ProfileNames, BytesThatWouldBreakTheLineAreWrittenAsHexadecimal)
{
    struct Case {
        std::string name, section, key;
    } cases[] = {
        {Gbk("红楼梦 第一部"), Gbk("红楼梦 第一部"), Gbk("红楼梦 第一部")},
        {"100%", "100%", "100%"},
        {"a\rb", "a%0Db", "a%0Db"},
        {"a\nb\r\n", "a%0Ab%0D%0A", "a%0Ab%0D%0A"},
        {std::string("a\0b", 3), "a%00b", "a%00b"},
        {"a]b", "a]b", "a]b"},
        {"a=b", "a=b", "a%3Db"},
        {"[x]", "[x]", "%5Bx]"},
        {";x", ";x", "%3Bx"},
        {"x\x81", "x%81", "x%81"},       // a lead byte at the end
        {"\x81\r", "%81%0D", "%81%0D"},  // a lead byte before a byte that is no second byte
        {"x\x81]", "x\x81]", "x\x81]"},  // 81 5D is one character
        {" a\r ", "a%0D", "a%0D"},
        // A "%" is escaped only in a section name that holds an escape of its own.
        {"a%\r", "a%25%0D", "a%%0D"},
        {"a%41", "a%2541", "a%41"},
        {"a%4", "a%4", "a%4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProfileSectionName(c.name), c.section) << c.name;
        EXPECT_EQ(ProfileKeyName(c.name), c.key) << c.name;
    }
}

// Places stored by the build before this one, which wrote "]" as "%5D" and left "%" alone, are
// found again; the next write goes to the section this build names, and the earlier section
// stays as it was. Where the earlier name is one that this build writes for another name, the
// place belongs to that name.
TEST(ProfileSectionNames, PlacesStoredByTheEarlierBuildAreFoundAgain)
{
    const struct {
        std::string name, earlier, now;
        bool found;
    } cases[] = {
        {"a]b", "a%5Db", "a]b", true},
        {Gbk("[作者]书名"), Gbk("[作者%5D书名"), Gbk("[作者]书名"), true},
        {Gbk("xxx[精校]"), Gbk("xxx[精校%5D"), Gbk("xxx[精校]"), true},
        {"]", "%5D", "]", true},
        {"ABC]", "abc%5D", "ABC]", true},  // letter case
        {"[x", "[x", "[x", true},
        {"100%", "100%", "100%", true},
        {"a\rb", "a%0Db", "a%0Db", true},
        {"a\nb", "a%0Ab", "a%0Ab", true},
        {std::string("a\0b", 3), "a%00b", "a%00b", true},
        {"x\x81", "x%81", "x%81", true},  // a lead byte without its second byte
        {"a]\r", "a%5D%0D", "a]%0D", true},
        {"%\r", "%%0D", "%25%0D", true},
        // Written as it is by the earlier build and by the Windows profile functions.
        {"a%5Db", "a%5Db", "a%255Db", true},
        // The earlier build gave it the section of "a\rb", which keeps it.
        {"a%0Db", "a%0Db", "a%250Db", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProfileSectionName(c.name), c.now) << c.name;
        const std::string earlier = kWindowsFile + "[" + c.earlier + "]\r\nmarkid=3\r\nstartid=40\r\n";
        EXPECT_EQ(ProfileLookup(earlier, c.name, "markid"), c.found ? "3" : "") << c.name;
        EXPECT_EQ(ProfileLookup(earlier, c.name, "startid"), c.found ? "40" : "") << c.name;

        std::string content = ProfileReplace(earlier, c.name, "markid", "5");
        content = ProfileReplace(content, c.name, "startid", "50");
        EXPECT_EQ(ProfileLookup(content, c.name, "markid"), "5") << c.name;
        EXPECT_EQ(ProfileLookup(content, c.name, "startid"), "50") << c.name;
        if (c.earlier == c.now) {
            EXPECT_EQ(content, kWindowsFile + "[" + c.earlier + "]\r\nmarkid=5\r\nstartid=50\r\n") << c.name;
        } else {
            EXPECT_EQ(content, earlier + "[" + c.now + "]\r\nmarkid=5\r\nstartid=50\r\n") << c.name;
        }
    }
}

// Every name keeps a place of its own; only names that differ in letter case alone share one.
TEST(ProfileSectionNames, DifferentNamesNeverShareASection)
{
    const std::string names[] = {
        "a]b",
        "a%5Db",
        "a%255Db",
        "a\rb",
        "a%0Db",
        "a\x81",
        "a%81",
        "%",
        "%25",
        "%%",
        "a\r%",
        "a\r%25",
        "]",
        "%5D",
        "[",
        "%5B",
        "",
        "a\nb",
        "a%0Ab",
        std::string("a\0b", 3),
        "a%00b",
        Gbk("[作者]书名"),
        Gbk("[作者%5D书名"),
    };
    std::string content = kWindowsFile;
    for (std::size_t i = 0; i < std::size(names); ++i)
        content = ProfileReplace(content, names[i], "markid", std::to_string(i));
    for (std::size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(ProfileLookup(content, names[i], "markid"), std::to_string(i)) << names[i];
    EXPECT_EQ(ProfileLookup(content, Gbk("红楼梦"), "markid"), "3");
    // Letter case alone: one section.
    content = ProfileReplace(content, "A]B", "markid", "99");
    EXPECT_EQ(ProfileLookup(content, "a]b", "markid"), "99");
}

TEST(ProfileReplace, NoBookNameBreaksTheFile)
{
    // Book names a Linux file name can give: every tick finds the one section again, the file
    // stops growing after the first write, and the other sections read as before.
    const std::string names[] = {
        "a\rb", "a\nb", "a\r\n[font]",        std::string("a\0b", 3),           "a]b", "]", "x\x81",
        "\x81", "[x]",  "a]\r\nfont-size=99", Gbk("三国") + "\n" + Gbk("演义"),
    };
    for (const std::string& name : names) {
        std::string content = kWindowsFile;
        content = ProfileReplace(content, name, "markid", "1");
        content = ProfileReplace(content, name, "startid", "2");
        const std::string afterFirstTick = content;
        for (int tick = 0; tick < 3; ++tick) {
            content = ProfileReplace(content, name, "markid", "1");
            content = ProfileReplace(content, name, "startid", "2");
        }
        EXPECT_EQ(content, afterFirstTick) << name;
        EXPECT_EQ(content.substr(0, kWindowsFile.size()), kWindowsFile) << name;
        EXPECT_EQ(ProfileLookup(content, name, "markid"), "1") << name;
        EXPECT_EQ(ProfileLookup(content, name, "startid"), "2") << name;
        EXPECT_EQ(ProfileLookup(content, "font", "font-size"), "12") << name;
        EXPECT_EQ(ProfileLookup(content, Gbk("红楼梦"), "markid"), "3") << name;
        // Two more lines: the section header and the two keys, nothing else.
        const std::string added = content.substr(kWindowsFile.size());
        EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 3) << name;
        EXPECT_EQ(added.find('\0'), std::string::npos) << name;
    }
}

TEST(ProfileLookup, LettersOfOtherScriptsMatchWithoutRegardToCase)
{
    struct Case {
        const char* stored;
        const char* asked;
        bool same;
    } cases[] = {
        {"ＡＢＣ全角", "ａｂｃ全角", true},
        {"ΑΒΓΩ", "αβγω", true},
        {"АЁЯ", "аёя", true},
        {"第Ⅱ卷", "第ⅱ卷", true},
        {"Ｘa", "ｘA", true},
        {"Ａ", "＠", false},  // A3 C1 and A3 C0: the fold moves letters only
        {"Ｚ", "｛", false},
        {"Я", "ё", false},
        {"书", "乐", false},
    };
    for (const Case& c : cases) {
        const std::string content = "[" + Gbk(c.stored) + "]\r\nk=1\r\n";
        EXPECT_EQ(ProfileLookup(content, Gbk(c.asked), "k"), c.same ? "1" : "") << c.stored << " " << c.asked;
        // The key folds alike, and a write finds the stored line.
        const std::string keyed = "[s]\r\n" + Gbk(c.stored) + "=1\r\n";
        EXPECT_EQ(ProfileLookup(keyed, "s", Gbk(c.asked)), c.same ? "1" : "") << c.stored << " " << c.asked;
        if (c.same) EXPECT_EQ(ProfileReplace(keyed, "S", Gbk(c.asked), "2"), "[s]\r\n" + Gbk(c.stored) + "=2\r\n");
    }
}

TEST(ProfileReplace, KeepsEveryOtherByte)
{
    struct Case {
        const char* what;
        std::string content, section, key, value, expected;
    } cases[] = {
        {"new file", "", "font", "font-size", "9", "[font]\r\nfont-size=9\r\n"},
        {"stored key replaced", kWindowsFile, Gbk("红楼梦"), "markid", "4",
         "[BackColor]\r\nbgcolor=16777215\r\n[font]\r\nfont-size=12\r\nfont-color=255\r\nfont-name=" + Gbk("宋体") +
             "\r\n[" + Gbk("红楼梦") + "]\r\nmarkid=4\r\nstartid=120\r\n"},
        {"new section at the end", "[a]\r\nk=1\r\n", "b", "k", "2", "[a]\r\nk=1\r\n[b]\r\nk=2\r\n"},
        {"new section after a last line without a break", "[a]\r\nk=1", "b", "k", "2", "[a]\r\nk=1\r\n[b]\r\nk=2\r\n"},
        {"new key after the section's last entry, before blank lines", "; top\r\n[a]\r\nk=1\r\n\r\n[b]\r\nk=2\r\n", "a",
         "j", "5", "; top\r\n[a]\r\nk=1\r\nj=5\r\n\r\n[b]\r\nk=2\r\n"},
        {"new key in a section whose last line has no break", "[a]\r\nk=1", "A", "j", "5", "[a]\r\nk=1\r\nj=5\r\n"},
        {"new key in an empty section", "[a]\r\n[b]\r\n", "b", "k", "1", "[a]\r\n[b]\r\nk=1\r\n"},
        {"key spelled as stored, blanks and comment kept", "[a]\r\n; c\r\n  Key = old \r\nz=1\r\n", "A", "KEY", "new",
         "[a]\r\n; c\r\nKey=new\r\nz=1\r\n"},
        {"first of repeated keys", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "3", "[a]\r\nk=3\r\nk=2\r\n"},
        {"first of repeated sections", "[a]\r\nx=1\r\n[a]\r\nk=2\r\n", "a", "k", "3",
         "[a]\r\nx=1\r\nk=3\r\n[a]\r\nk=2\r\n"},
        {"LF file keeps its lines", "[a]\nk=1\n[b]\nk=2\n", "b", "k", "3", "[a]\nk=1\n[b]\nk=3\n"},
        {"key without equals sign gets its value", "[a]\r\nk\r\n", "a", "k", "1", "[a]\r\nk=1\r\n"},
        {"empty section name", "[x]\r\nk=1\r\n", "", "markid", "0", "[x]\r\nk=1\r\n[]\r\nmarkid=0\r\n"},
        {"empty value", "[a]\r\nk=1\r\n", "a", "k", "", "[a]\r\nk=\r\n"},
    };
    for (const Case& c : cases) {
        const std::string got = ProfileReplace(c.content, c.section, c.key, c.value);
        EXPECT_EQ(got, c.expected) << c.what;
        if (!c.value.empty()) {
            EXPECT_EQ(ProfileLookup(got, c.section, c.key), c.value) << c.what;
        }
    }
}

TEST(ProfileReplace, BookNamedLikeAnAppearanceSectionSharesIt)
{
    // A book "font" keeps its bookmark beside the font keys; a book "backcolor" in "BackColor".
    std::string s = kWindowsFile;
    s = ProfileReplace(s, "font", "markid", "2");
    s = ProfileReplace(s, "font", "startid", "40");
    s = ProfileReplace(s, "backcolor", "markid", "7");
    EXPECT_EQ(ProfileLookup(s, "font", "font-size"), "12");
    EXPECT_EQ(ProfileLookup(s, "font", "font-name"), Gbk("宋体"));
    EXPECT_EQ(ProfileLookup(s, "Font", "markid"), "2");
    EXPECT_EQ(ProfileLookup(s, "font", "startid"), "40");
    EXPECT_EQ(ProfileLookup(s, "BackColor", "bgcolor"), "16777215");
    EXPECT_EQ(ProfileLookup(s, "BackColor", "markid"), "7");
    EXPECT_EQ(s.find("[backcolor]"), std::string::npos);  // no second section
}

TEST(ProfileReplace, RandomWritesAgreeWithAModel)
{
    // Many writes over a file with comments and odd spacing: every stored value reads back, and
    // the lines written by hand stay.
    std::mt19937 rng(7);
    const std::string handWritten = "; written by hand\r\n[ Keep ]\r\n x = \"1\" \r\n\r\n";
    std::string content = handWritten;
    std::map<std::pair<std::string, std::string>, std::string> model;
    const std::string sections[] = {"a", "B", Gbk("西游记"), "", "font"};
    const std::string keys[] = {"markid", "startid", "Font-Size"};
    for (int i = 0; i < 400; ++i) {
        const std::string& section = sections[rng() % 5];
        const std::string& key = keys[rng() % 3];
        const std::string value = std::to_string(static_cast<int>(rng() % 100000) - 50);
        content = ProfileReplace(content, section, key, value);
        std::string lowerSection = section, lowerKey = key;
        for (auto& ch : lowerSection) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        for (auto& ch : lowerKey) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        model[{lowerSection, lowerKey}] = value;
    }
    for (const auto& [where, value] : model) EXPECT_EQ(ProfileLookup(content, where.first, where.second), value);
    EXPECT_EQ(content.substr(0, handWritten.size()), handWritten);
    EXPECT_EQ(ProfileLookup(content, "keep", "X"), "1");
}

TEST(ProfileFile, MissingFileReadsEmptyAndTheFirstWriteCreatesIt)
{
    TempFolder dir;
    const std::string path = dir.File("Config.ini");
    EXPECT_EQ(ReadProfileString(path, "font", "font-size"), "");
    WriteProfileString(path, Gbk("三国演义"), "markid", "5");
    WriteProfileString(path, Gbk("三国演义"), "startid", "-1");
    EXPECT_EQ(Slurp(path), "[" + Gbk("三国演义") + "]\r\nmarkid=5\r\nstartid=-1\r\n");
    EXPECT_EQ(ReadProfileString(path, Gbk("三国演义"), "STARTID"), "-1");
    EXPECT_FALSE(fs::exists(ProfileTemporaryPath(path)));

    // The same value again leaves the file alone; a new one replaces it.
    struct stat before {
    }, same{}, changed{};
    ::stat(path.c_str(), &before);
    WriteProfileString(path, Gbk("三国演义"), "markid", "5");
    ::stat(path.c_str(), &same);
    EXPECT_EQ(same.st_ino, before.st_ino);
    WriteProfileString(path, Gbk("三国演义"), "markid", "6");
    ::stat(path.c_str(), &changed);
    EXPECT_NE(changed.st_ino, before.st_ino);
}

TEST(ProfileFile, EveryReadSeesTheFileAsItIsNow)
{
    TempFolder dir;
    const std::string path = dir.File("Config.ini");
    WriteProfileString(path, "a", "k", "1");
    EXPECT_EQ(ReadProfileString(path, "a", "k"), "1");
    Spit(path, "[a]\nk=2\n");  // changed by hand
    EXPECT_EQ(ReadProfileString(path, "a", "k"), "2");
    WriteProfileString(path, "a", "j", "3");
    EXPECT_EQ(Slurp(path), "[a]\nk=2\nj=3\r\n");
}

TEST(ProfileFile, ReplacingKeepsTheFileMode)
{
    TempFolder dir;
    const std::string path = dir.File("Config.ini");
    Spit(path, kWindowsFile);
    ::chmod(path.c_str(), 0640);
    WriteProfileString(path, "font", "font-size", "10");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ProfileFile, FailedWriteReportsThePathAndLeavesTheOldFile)
{
    // Ways in which the write cannot be done; after each the old file is unchanged, byte for byte.
    TempFolder dir;
    const std::string path = dir.File("Config.ini");
    const auto expectFailure = [&](const char* what) {
        Spit(path, kWindowsFile);
        try {
            WriteProfileString(path, "font", "font-size", "99");
            ADD_FAILURE() << what << ": no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path) << what;
        }
        EXPECT_EQ(Slurp(path), kWindowsFile) << what;
    };

    // The temporary file's name is taken by a folder.
    fs::create_directory(ProfileTemporaryPath(path));
    expectFailure("temporary name taken");
    fs::remove(ProfileTemporaryPath(path));

    // The file itself may not be written.
    Spit(path, kWindowsFile);
    ::chmod(path.c_str(), 0444);
    if (::access(path.c_str(), W_OK) != 0) expectFailure("read-only file");
    ::chmod(path.c_str(), 0644);

    // A write-protected folder without the file (when the user's rights do not override it):
    // the file cannot be made. A file that is there is rewritten in place (a test of its own).
    fs::remove(path);
    ::chmod(dir.Path().c_str(), 0555);
    if (::access(dir.Path().c_str(), W_OK) != 0) {
        EXPECT_THROW(WriteProfileString(path, "font", "font-size", "99"), Error);
        EXPECT_FALSE(fs::exists(path));
    } else {
        std::printf("[   NOTE   ] write-protected folder not checked: this user writes anyway\n");
    }
    ::chmod(dir.Path().c_str(), 0755);

    // No such folder.
    const std::string nowhere = dir.File("missing/Config.ini");
    try {
        WriteProfileString(nowhere, "a", "k", "1");
        ADD_FAILURE() << "missing folder: no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + nowhere);
    }

    // A Config.ini that is a folder is neither read nor replaced.
    const std::string folderPath = dir.File("sub");
    fs::create_directory(folderPath);
    EXPECT_THROW(WriteProfileString(folderPath, "a", "k", "1"), Error);
    EXPECT_TRUE(fs::is_directory(folderPath));
    EXPECT_EQ(ReadProfileString(folderPath, "a", "k"), "");
}

// Runs the check as a user who may not write the test's folders: root writes everywhere, so as
// root it runs in a child process that has become the unprivileged user "nobody".
bool AsUnprivilegedUser(const std::function<bool()>& check)
{
    if (::geteuid() != 0) return check();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        bool ok = false;
        try {
            ok = check();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ProfileFile, WritableFileInAWriteProtectedFolderIsRewrittenInPlace)
{
    TempFolder dir;
    const std::string path = dir.File("Config.ini");
    Spit(path, kWindowsFile);
    ::chmod(path.c_str(), 0666);
    ::chmod(dir.Path().c_str(), 0555);
    struct stat before {};
    ::stat(path.c_str(), &before);

    // A changed value, a new key in a new section, and the first write of a file that is not there.
    const bool wrote = AsUnprivilegedUser([&] {
        WriteProfileString(path, "font", "font-size", "9");
        WriteProfileString(path, Gbk("西游记"), "markid", "12");
        return true;
    });
    EXPECT_TRUE(wrote) << "the write failed";
    const bool madeNew = AsUnprivilegedUser([&] {
        try {
            WriteProfileString(dir.File("Other.ini"), "a", "k", "1");
            return true;
        } catch (const Error&) {
            return false;
        }
    });
    EXPECT_FALSE(madeNew) << "a file was made in the write-protected folder";

    const std::string expected =
        ProfileReplace(ProfileReplace(kWindowsFile, "font", "font-size", "9"), Gbk("西游记"), "markid", "12");
    EXPECT_EQ(Slurp(path), expected);
    struct stat after {};
    ::stat(path.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not rewritten";
    EXPECT_FALSE(fs::exists(ProfileTemporaryPath(path)));

    // A shorter content leaves no tail of the longer one.
    Spit(path, kWindowsFile + "; a long comment at the end of the file\r\n");
    EXPECT_TRUE(AsUnprivilegedUser([&] {
        WriteProfileString(path, "font", "font-size", "1");
        return true;
    }));
    EXPECT_EQ(ReadProfileString(path, "font", "font-size"), "1");
    EXPECT_EQ(Slurp(path),
              ProfileReplace(kWindowsFile + "; a long comment at the end of the file\r\n", "font", "font-size", "1"));
}

TEST(ProfileFile, SymbolicLinkIsWrittenThroughAndStaysALink)
{
    // Config.ini next to the program links to a file in another folder (a relative link, through a
    // second link): the target gets the value, the links stay, and the first write through a link
    // whose target is missing makes the target.
    TempFolder dir;
    fs::create_directory(dir.File("program"));
    fs::create_directory(dir.File("keep"));
    const std::string target = dir.File("keep/settings.ini");
    Spit(target, kWindowsFile);
    fs::create_symlink("settings.ini", dir.File("keep/current.ini"));
    const std::string link = dir.File("program/Config.ini");
    fs::create_symlink("../keep/current.ini", link);

    WriteProfileString(link, "font", "font-size", "30");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(dir.File("keep/current.ini")));
    EXPECT_EQ(Slurp(target), ProfileReplace(kWindowsFile, "font", "font-size", "30"));
    EXPECT_EQ(ReadProfileString(link, "font", "font-size"), "30");
    EXPECT_FALSE(fs::exists(ProfileTemporaryPath(link)));
    EXPECT_FALSE(fs::exists(ProfileTemporaryPath(target)));

    fs::remove(target);
    WriteProfileString(link, "a", "k", "1");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(target), "[a]\r\nk=1\r\n");
}

TEST(ProfileFile, MessageNamesTheFolderInGbk)
{
    TempFolder dir;
    const std::string folder = dir.File("小说");      // file names are UTF-8
    const std::string path = folder + "/Config.ini";  // the folder does not exist
    try {
        WriteProfileString(path, "a", "k", "1");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + dir.Path() + "/" + Gbk("小说") + "/Config.ini");
    }
}

TEST(ProfileFile, LeftoverTemporaryFileIsReused)
{
    // A writer killed before its rename leaves the temporary file behind; the next write goes on.
    TempFolder dir;
    const std::string path = dir.File("Config.ini");
    Spit(path, kWindowsFile);
    Spit(ProfileTemporaryPath(path), std::string(100000, 'z'));
    WriteProfileString(path, "font", "font-size", "11");
    EXPECT_EQ(ReadProfileString(path, "font", "font-size"), "11");
    EXPECT_EQ(Slurp(path).size(), kWindowsFile.size());
    EXPECT_FALSE(fs::exists(ProfileTemporaryPath(path)));
}

TEST(ProfileFile, WritersTakingTurnsLoseNoValue)
{
    // Two writers of one file (two windows of the program, say): each one's last values stay.
    TempFolder dir;
    const std::string path = dir.File("Config.ini");
    Spit(path, kWindowsFile);
    const auto writer = [&](const std::string& section) {
        for (int i = 0; i <= 60; ++i) {
            WriteProfileString(path, section, "markid", std::to_string(i));
            WriteProfileString(path, section, "startid", std::to_string(i * 10));
        }
    };
    std::thread a(writer, "one");
    std::thread b(writer, "two");
    a.join();
    b.join();
    for (const char* section : {"one", "two"}) {
        EXPECT_EQ(ReadProfileString(path, section, "markid"), "60");
        EXPECT_EQ(ReadProfileString(path, section, "startid"), "600");
    }
    EXPECT_EQ(ReadProfileString(path, "font", "font-color"), "255");
    EXPECT_EQ(Slurp(path).substr(0, kWindowsFile.size()), kWindowsFile);
}

// txtbook: how a book splits, without a window. Uses the same core as the reader.
//   txtbook chapters FILE [--gbk]   the chapter list, one entry a line
//   txtbook chapter FILE K [--gbk]  chapter K (0-based) as the reader cuts it
//   txtbook info FILE               the detected encoding, the size and the number of chapters
//   --convert t2s|s2t|s2tw|s2hk|s2twp  the list or the chapter in the other script (繁简转换)
//   txtbook rules                   the chapter rules
//   chapters, chapter and info take --rule NAME (a rule, or auto), --pattern REGEX, --dedup
//   txtbook find FILE WORD          every hit of WORD, as the reader's find bar lists them
//   --any-script                    find finds WORD typed in either script (简繁通搜)
//   txtbook sentences FILE [K]      the sentences read aloud in chapter K (or the whole book)
//   txtbook sync status|push|pull   the reader's WebDAV sync (sync_command.cpp)
//   --clean RULES.json, --join      chapter K with the replace rules and re-joined lines (净化, 智能分段)
//   txtbook rules-test RULES.json FILE  each replace rule with its match count and three samples
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cleaning/clean_text.h"
#include "cleaning/rules_json.h"
#include "cleaning/unicode_text.h"
#include "platform/codepage.h"
#include "reader/book.h"
#include "reader/book_places.h"
#include "reader/book_search.h"
#include "reader/chapter.h"
#include "reader/chapter_rules.h"
#include "reader/encoding.h"
#include "reader/script_convert.h"
#include "reader/script_forms.h"
#include "reader/sentences.h"

int SyncCommand(int argc, char** argv);

namespace {

int Usage()
{
    std::fputs(
        "usage: txtbook chapters FILE [--gbk] [--convert SCRIPT]\n"
        "       txtbook chapter FILE K [--gbk] [--convert SCRIPT]\n"
        "       txtbook info FILE\n"
        "       txtbook find FILE WORD [--any-script]\n"
        "       txtbook sentences FILE [K] [--gbk]\n"
        "       txtbook chapter FILE K [--clean RULES.json] [--join]\n"
        "       txtbook rules-test RULES.json FILE\n"
        "       txtbook rules\n"
        "       txtbook sync status|push|pull [--config FILE] [--password-stdin]\n"
        "chapters, chapter and info take --rule NAME (默认, auto or a rule that txtbook rules\n"
        "lists, by id or name), --pattern REGEX (a PCRE2 pattern of one's own, UTF-8) and --dedup\n"
        "(each chapter listed once). Without them the default rule applies.\n"
        "The book may be GBK, GB18030, UTF-8, UTF-16 or Big5; its encoding is detected as the\n"
        "reader does. Output is UTF-8. In the chapter list each entry's line breaks and trailing\n"
        "blanks are shown as one blank; with --gbk the exact bytes the reader's rules work on\n"
        "are written (GBK, or GB18030 for a book in another encoding), and each entry of the\n"
        "chapter list ends with one NUL byte.\n"
        "--convert shows the text in the other script as the reader does, SCRIPT one of t2s\n"
        "(simplified), s2t (traditional), s2tw (Taiwan), s2hk (Hong Kong), s2twp (Taiwan, with\n"
        "Taiwanese phrases); with --gbk the converted text is written as GB18030.\n"
        "find writes one hit a line: how far through the\n"
        "book it is, its chapter and the text around it, separated by tabs; WORD is UTF-8, and\n"
        "Latin letters and digits match in either case and width. With --any-script WORD is found\n"
        "in either script (头发 finds 頭髮, 软件 finds 軟體); without OpenCC's data it is found as typed.\n"
        "sentences writes the sentences that reading aloud speaks, one a line, in chapter K\n"
        "(0-based, cut as chapter K is) or, without K, in the whole book as full-text mode\n"
        "shows it: where the sentence starts and how long it is, in UTF-16 code units of the\n"
        "text as the reader shows it (the positions the reader stores), and the text given to\n"
        "the voice, separated by tabs; with --gbk that text is written as GB18030.\n",
        stderr);
    return 2;
}

void Write(const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// One entry on one line: line breaks inside become blanks, the blanks at its end go.
std::string ReadableEntry(const std::string& entry)
{
    std::string out;
    for (char c : entry) out.push_back(c == '\r' || c == '\n' || c == '\t' ? ' ' : c);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// A chapter index: decimal digits only, with an optional minus sign.
bool ParseIndex(const std::string& text, long& value)
{
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' && errno == 0 &&
           (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-');
}

// Each sentence reading aloud speaks in `gbk`: its start and length in the text as the reader
// shows it, and what the voice is given (tabs in it shown as blanks).
void WriteSentences(std::string_view gbk, bool asGbk)
{
    const std::u16string text = txt::TextAsViewed(gbk);
    const auto fetch = [&text](std::size_t from, std::size_t to) { return text.substr(from, to - from); };
    for (std::size_t pos = 0;;) {
        const txt::SentenceCut cut = txt::NextSentenceFrom(pos, text.size(), fetch);
        if (cut.length == 0) break;
        std::u16string spoken = txt::SpokenText(std::u16string_view(text).substr(cut.start, cut.length));
        std::replace(spoken.begin(), spoken.end(), u'\t', u' ');
        std::printf("%zu\t%zu\t", cut.start, cut.length);
        Write(asGbk ? txt::Utf16ToGb18030(spoken) : txt::Utf16ToUtf8(spoken));
        std::fputc('\n', stdout);
        pos = cut.start + cut.length;
    }
}

// The rules of a JSON file (Legado's or an export of the reader's) that apply to the book named
// by `path`; each rule left out is named on stderr. Nothing when the file cannot be read.
std::shared_ptr<const txt::CompiledRules> LoadRules(const std::string& rulesPath, const std::string& bookPath)
{
    std::string json;
    try {
        json = txt::ReadWholeFile(rulesPath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "txtbook: cannot read %s: %s\n", rulesPath.c_str(), e.what());
        return nullptr;
    }
    txt::RulesImport imported = txt::ParseRulesJson(json);
    std::vector<txt::RefusedRule> refused = imported.refused;
    std::string name = bookPath.substr(bookPath.find_last_of('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0) name.resize(name.size() - 4);
    auto rules = txt::CompiledRules::Compile(imported.rules, name, txt::RuleTarget::Text, &refused);
    for (const txt::RefusedRule& r : refused)
        std::fprintf(stderr, "txtbook: rule %s left out: %s\n", r.name.empty() ? "(file)" : r.name.c_str(),
                     r.reason.c_str());
    return rules;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "sync") == 0) return SyncCommand(argc, argv);
    std::vector<std::string> args;
    bool gbk = false;
    std::optional<txt::Script> script;
    bool dedup = false;
    bool anyScript = false;
    bool ruleGiven = false;
    txt::RuleChoice choice;
    std::string cleanRules;
    bool join = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gbk") == 0) {
            gbk = true;
        } else if (std::strcmp(argv[i], "--convert") == 0) {
            script = i + 1 < argc ? txt::ScriptFromName(argv[++i]) : std::nullopt;
            if (!script || *script == txt::Script::Original) {
                std::fprintf(stderr, "txtbook: --convert takes t2s, s2t, s2tw, s2hk or s2twp\n");
                return Usage();
            }
        } else if (std::strcmp(argv[i], "--dedup") == 0) {
            dedup = true;
        } else if (std::strcmp(argv[i], "--clean") == 0) {
            if (i + 1 >= argc) return Usage();
            cleanRules = argv[++i];
        } else if (std::strcmp(argv[i], "--join") == 0) {
            join = true;
        } else if (std::strcmp(argv[i], "--any-script") == 0) {
            anyScript = true;
        } else if (std::strcmp(argv[i], "--rule") == 0 || std::strcmp(argv[i], "--pattern") == 0) {
            if (i + 1 >= argc || ruleGiven) return Usage();
            ruleGiven = true;
            const std::string value = argv[++i];
            if (std::strcmp(argv[i - 1], "--pattern") == 0) {
                choice = {std::string(txt::kCustomRuleId), value};
            } else if (value == "auto" || value == "自动") {
                choice.id = txt::kAutoRuleId;
            } else if (const txt::ChapterRule* rule = txt::FindChapterRule(value)) {
                choice.id = rule->id;
            } else {
                std::fprintf(stderr, "txtbook: no chapter rule %s (txtbook rules lists them)\n", value.c_str());
                return 2;
            }
        } else {
            args.emplace_back(argv[i]);
        }
    }
    if (args.size() == 1 && args[0] == "rules" && !ruleGiven) {
        for (const txt::ChapterRule& rule : txt::ChapterRules())
            std::printf(
                "%s\t%s\t%s\n", std::string(rule.id).c_str(), std::string(rule.name).c_str(),
                rule.id == txt::kPiecesRuleId ? "(pieces of about 10,000 characters, at paragraph ends)"
                : rule.pattern.empty()        ? "(the heading pattern of the open command)"
                                              : std::string(rule.pattern).c_str());
        std::printf("auto\t自动\t(the rule whose headings look most like a chapter list)\n");
        return 0;
    }
    if (args.size() == 3 && args[0] == "rules-test") {
        const auto rules = LoadRules(args[1], args[2]);
        if (!rules) return 1;
        std::u16string text;
        try {
            std::string bytes = txt::ReadWholeFile(args[2]);
            txt::ConvertToBookText(bytes);
            text = txt::TextAsViewed(bytes);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "txtbook: cannot read %s: %s\n", args[2].c_str(), e.what());
            return 1;
        }
        for (const txt::RuleMatches& m : txt::MatchesInText(*rules, text)) {
            std::printf("%s\t%d\n", m.name.c_str(), m.count);
            for (std::u16string sample : m.samples) {
                std::replace(sample.begin(), sample.end(), u'\t', u' ');
                std::printf("\t%s\n", txt::Utf16ToUtf8(sample).c_str());
            }
        }
        for (const std::string& name : rules->OverLimit())
            std::fprintf(stderr, "txtbook: rule %s gave up on some lines at the match limit\n", name.c_str());
        return 0;
    }
    if (args.size() < 2) return Usage();
    const std::string& command = args[0];
    if ((!cleanRules.empty() || join) && command != "chapter") return Usage();
    if (!((command == "chapters" && args.size() == 2) || (command == "chapter" && args.size() == 3) ||
          (command == "info" && args.size() == 2) || (command == "find" && args.size() == 3) ||
          (command == "sentences" && (args.size() == 2 || args.size() == 3))))
        return Usage();
    // Reading aloud speaks the book's own characters, never a conversion.
    if (command == "sentences" && script) return Usage();
    long k = 0;
    if ((command == "chapter" || (command == "sentences" && args.size() == 3)) && !ParseIndex(args[2], k)) {
        std::fprintf(stderr, "txtbook: %s is no chapter number\n", args[2].c_str());
        return Usage();
    }

    struct stat status {};
    if (stat(args[1].c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "txtbook: cannot read %s: it is a folder\n", args[1].c_str());
        return 1;
    }
    txt::BookFile book;
    std::size_t fileSize = 0;
    try {
        std::string bytes = txt::ReadWholeFile(args[1]);
        fileSize = bytes.size();
        book.encoding = txt::ConvertToBookText(bytes);
        book.text = std::move(bytes);
    } catch (const std::exception& e) {
        // The reader's messages are GBK text; the terminal reads UTF-8.
        std::fprintf(stderr, "txtbook: cannot read %s: %s\n", args[1].c_str(), txt::GbkToUtf8(e.what()).c_str());
        return 1;
    }
    std::vector<txt::Text> entries;
    txt::ChapterList list;
    if (choice.IsDefault() && !dedup) {
        list = txt::ScanWithRule(book.text, txt::ChapterRules().front(), false);
        for (const auto& entry : list.entries) entries.push_back(entry.text);
    } else {
        try {
            list = txt::ScanWithChoice(book.text, choice, dedup);
        } catch (const txt::ChapterRuleError& e) {
            if (e.kind() == txt::ChapterRuleError::Kind::Compile)
                std::fprintf(stderr, "txtbook: the pattern does not compile at character %zu: %s\n", e.offset(),
                             e.what());
            else
                std::fprintf(stderr, "txtbook: %s\n", e.what());
            return 1;
        }
        for (const auto& entry : list.entries) entries.push_back(entry.text);
    }
    std::shared_ptr<const txt::ScriptConverter> converter;
    if (script) {
        try {
            converter = txt::ScriptConverter::Load(*script);
        } catch (const txt::ScriptDataError& e) {
            std::fprintf(stderr, "txtbook: cannot convert: %s\n", e.what());
            return 1;
        }
    }
    // Text as shown: in the other script when asked, as GB18030 bytes (those of the book itself
    // without a conversion).
    const auto shown = [&](const std::string& gbk) {
        return converter ? txt::Utf16ToGb18030(converter->ConvertText(txt::GbkToUtf16(gbk))) : gbk;
    };

    if (command == "info") {
        std::printf("encoding: %s\nbytes: %zu\nchapters: %zu\n", txt::EncodingName(book.encoding).c_str(), fileSize,
                    entries.size());
        if (!choice.IsDefault() || dedup) {
            const txt::ChapterRule* rule = txt::FindChapterRule(list.rule);
            std::printf("rule: %s (%s)\n", list.rule.c_str(), rule ? std::string(rule->name).c_str() : "自定义");
        }
        return 0;
    }
    if (command == "chapters") {
        for (const auto& entry : entries) {
            if (gbk) {
                Write(shown(entry));
                std::fputc('\0', stdout);
            } else {
                Write(txt::GbkToUtf8(shown(ReadableEntry(entry))));
                std::fputc('\n', stdout);
            }
        }
        return 0;
    }

    const int count = static_cast<int>(entries.size());
    const auto entryAt = [&](int i) {
        return i >= 0 && i < count ? entries[static_cast<std::size_t>(i)] : txt::Text();
    };
    if (command == "find") {
        const txt::ChapterMap chapters(book.text, list);
        std::shared_ptr<const txt::ScriptForms> forms;
        if (anyScript) {
            try {
                forms = txt::ScriptForms::Shared();
            } catch (const txt::ScriptDataError& e) {
                std::fprintf(stderr, "txtbook: the word is found as typed: %s\n", e.what());
            }
        }
        const txt::SearchOutcome outcome = txt::SearchBook(
            book.text, txt::Utf8ToGb18030(args[2]), std::stop_token(),
            [&](std::span<const txt::SearchHit> hits) {
                for (const txt::SearchHit& hit : hits) {
                    const std::optional<int> chapter = chapters.ChapterAt(hit.offset);
                    const std::string line = txt::PercentText(txt::PercentOf(hit.offset, book.text.size())) + '\t' +
                                             shown(ReadableEntry(chapter ? entryAt(*chapter) : txt::Text())) + '\t' +
                                             txt::HitContext(book.text, hit);
                    Write(txt::GbkToUtf8(line));
                    std::fputc('\n', stdout);
                }
            },
            {}, forms.get());
        if (outcome.capped) std::fprintf(stderr, "txtbook: only the first %zu hits are listed\n", outcome.hits);
        return 0;
    }
    if (command == "sentences" && args.size() == 2) {
        WriteSentences(book.text, gbk);
        return 0;
    }
    if (k < 0 || k >= count) {
        std::fprintf(stderr, "txtbook: chapter %s is outside the list (the book has %d chapters)\n", args[2].c_str(),
                     count);
        return 1;
    }
    const auto entry = [&](int i) { return i >= 0 && i < count ? entries[static_cast<std::size_t>(i)] : txt::Text(); };
    const txt::ChapterCut cut = list.byPlace ? txt::CutChapterAt(book.text, list.entries, static_cast<int>(k))
                                             : txt::CutChapter(book.text, entry, count, static_cast<int>(k),
                                                               txt::EntryPlaces(list));
    if (command == "sentences") {
        WriteSentences(cut.chapterText, gbk);
        return 0;
    }
    if (!cleanRules.empty() || join) {
        std::shared_ptr<const txt::CompiledRules> rules;
        if (!cleanRules.empty() && !(rules = LoadRules(cleanRules, args[1]))) return 1;
        // Rules, then re-joining, then the script, as the reader shows it.
        std::u16string text = txt::CleanText(txt::TextAsViewed(cut.chapterText), rules.get(), join);
        if (converter) text = converter->ConvertText(text);
        Write(gbk ? txt::Utf16ToGb18030(text) : txt::Utf16ToUtf8(text));
        return 0;
    }
    const std::string text = shown(cut.chapterText);
    Write(gbk ? text : txt::GbkToUtf8(text));
    return 0;
}

// Reading a book in the other script (繁简转换): OpenCC's phrase-by-phrase conversion of a piece
// of text, with the map between the book's positions and the converted text's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "reader/encoding.h"
#include "reader/position_map.h"

namespace txt {

// The scripts a book can be shown in; Original shows its own characters.
enum class Script { Original, Simplified, Traditional, Taiwan, HongKong, TaiwanPhrases };

// OpenCC's configuration name ("t2s", "s2t", "s2tw", "s2hk", "s2twp"); "none" for Original.
std::string_view ScriptName(Script script);
// The script a stored or typed name stands for; nothing for any other text.
std::optional<Script> ScriptFromName(std::string_view name);

// OpenCC's data files are missing, unreadable or damaged; what() gives the reason (UTF-8).
class ScriptDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `load`, which reads OpenCC's data file at `path`: whatever fails in it becomes a
// ScriptDataError naming the file and the reason (OpenCC's own errors are no std::exception).
void ReadScriptData(const std::string& path, const std::function<void()>& load);

struct ConvertedText {
    std::u16string text;
    PositionMap map;  // source: the given text; display: the converted one
};

class ScriptConverter {
public:
    // The folder OpenCC's data files are installed in.
    static std::string DefaultDataFolder();
    // Reads the configuration of `script` (not Original) and its dictionaries from `folder`
    // (the installed one when empty). Throws ScriptDataError.
    static std::shared_ptr<const ScriptConverter> Load(Script script, const std::string& folder = {});

    ~ScriptConverter();
    Script script() const { return script_; }

    // The text as OpenCC converts it, phrase by phrase. Characters OpenCC cannot take (U+FFFD,
    // private-use characters, NUL, lone surrogates) stay as they are, and so do the phrases
    // around them.
    ConvertedText Convert(std::u16string_view text) const;
    std::u16string ConvertText(std::u16string_view text) const { return Convert(text).text; }
    // OpenCC's own conversion of UTF-8 text in one call, for comparison.
    std::string ConvertUtf8Whole(const std::string& utf8) const;

private:
    struct Engine;
    ScriptConverter(Script script, std::unique_ptr<Engine> engine);
    void ConvertRun(std::u16string_view run, int sourceFrom, ConvertedText& out) const;

    Script script_;
    std::unique_ptr<Engine> engine_;
};

// The converted text of a book in its own encoding where every character fits, else GB18030
// (a Big5 book shown in simplified characters); Unicode books keep theirs. Sets `fallback` when
// GB18030 was chosen instead of the book's encoding.
std::string EncodeConvertedForSaving(std::u16string_view text, TextEncoding encoding, bool* fallback = nullptr);

}  // namespace txt

#include "shell/tips.h"

#include "platform/codepage.h"

namespace txt {

Text TipText(int index)
{
    // The texts mix full-width and ASCII punctuation on purpose.
    static const char* const kTips[kTipCount] = {
        "上一章Ctrl+左,下一章Ctrl+右!",   "Ctrl+Home页首,Ctrl+End页尾!", "检查更新可以获得最新版本!",
        "下载菜单可以下载小说哦!",        "您试过歌曲播放吗?",           "有问题记得联系我哦!",
        "Sail With Me,Just Like A Wave!", "澜舟墨影感谢您的使用!",
    };
    if (index < 0 || index >= kTipCount) return {};
    return Utf8ToGbk(kTips[index]);
}

Text TipText(int index, const KeyBindings& bindings)
{
    const KeyCombination previous = bindings[KeyAction::PreviousChapter];
    const KeyCombination next = bindings[KeyAction::NextChapter];
    if (index != 0 || (previous == DefaultCombination(KeyAction::PreviousChapter) &&
                       next == DefaultCombination(KeyAction::NextChapter)))
        return TipText(index);
    return Utf8ToGbk("上一章" + FormatKeyCombination(previous) + ",下一章" + FormatKeyCombination(next) + "!");
}

}  // namespace txt

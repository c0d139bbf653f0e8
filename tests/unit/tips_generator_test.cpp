// The tip generator: one draw of the 32-bit linear congruential generator from a fresh seed.
#include <gtest/gtest.h>

#include <set>

#include "gbk.h"
#include "platform/high_resolution_counter.h"
#include "shell/tips.h"

using namespace txt;

TEST(TipGenerator, HandComputedDraws)
{
    // next = seed * 134775813 + 1 mod 2^32; the index is its top three bits.
    const struct {
        std::uint32_t seed;
        std::uint32_t next;
        int index;
    } cases[] = {
        {0u, 1u, 0},
        {1u, 134775814u, 0},
        {16u, 2156413009u, 4},
        {31u, 4178050204u, 7},
        {0x7FFFFFFFu, 2012707836u, 3},
        {0x80000000u, 2147483649u, 4},
        {123456789u, 2335298922u, 4},
        {0xFFFFFFFFu, 4160191484u, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NextTipSeed(c.seed), c.next) << c.seed;
        EXPECT_EQ(TipIndexFromSeed(c.seed), c.index) << c.seed;
    }
}

TEST(TipGenerator, EveryTipReachable)
{
    std::set<int> seen;
    for (std::uint32_t seed = 0; seed < 64 && seen.size() < kTipCount; ++seed) {
        const int index = TipIndexFromSeed(seed);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, kTipCount);
        seen.insert(index);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kTipCount));
}

TEST(TipGenerator, EqualChanceOverAllSeeds)
{
    // Over a stretch of consecutive seeds each index comes out about equally often.
    int counts[kTipCount] = {};
    const std::uint32_t start = 0x12345678u;
    const int draws = 80000;
    for (int i = 0; i < draws; ++i) ++counts[TipIndexFromSeed(start + static_cast<std::uint32_t>(i))];
    for (int count : counts) {
        EXPECT_GT(count, draws / kTipCount * 9 / 10);
        EXPECT_LT(count, draws / kTipCount * 11 / 10);
    }
}

TEST(TipGenerator, TipTexts)
{
    EXPECT_EQ(TipText(0), Gbk("上一章Ctrl+左,下一章Ctrl+右!"));
    EXPECT_EQ(TipText(1), Gbk("Ctrl+Home页首,Ctrl+End页尾!"));
    EXPECT_EQ(TipText(2), Gbk("检查更新可以获得最新版本!"));
    EXPECT_EQ(TipText(3), Gbk("下载菜单可以下载小说哦!"));
    EXPECT_EQ(TipText(4), Gbk("您试过歌曲播放吗?"));
    EXPECT_EQ(TipText(5), Gbk("有问题记得联系我哦!"));
    EXPECT_EQ(TipText(6), "Sail With Me,Just Like A Wave!");
    EXPECT_EQ(TipText(7), Gbk("澜舟墨影感谢您的使用!"));
    EXPECT_EQ(TipText(-1), "");
    EXPECT_EQ(TipText(8), "");
}

TEST(TipGenerator, CounterMovesOn)
{
    const std::uint64_t a = HighResolutionCounter();
    std::uint64_t b = a;
    for (int i = 0; i < 1000000 && b == a; ++i) b = HighResolutionCounter();
    EXPECT_GT(b, a);
}

TEST(TipGenerator, TheChapterTipNamesTheKeysAsBound)
{
    KeyBindings bindings = KeyBindings::Defaults();
    for (int i = 0; i < kTipCount; ++i) EXPECT_EQ(TipText(i, bindings), TipText(i)) << i;
    bindings[KeyAction::NextChapter] = *ParseKeyCombination("Alt+PageDown");
    EXPECT_EQ(TipText(0, bindings), Gbk("上一章Ctrl+Left,下一章Alt+PageDown!"));
    EXPECT_EQ(TipText(1, bindings), TipText(1));
    bindings[KeyAction::PreviousChapter] = *ParseKeyCombination("Ctrl+Shift+2");
    EXPECT_EQ(TipText(0, bindings), Gbk("上一章Ctrl+Shift+2,下一章Alt+PageDown!"));
}

/*
 * Covers the clipboard's data blocks and the clipboard that hands them out. A COleDataSource keeps
 * one block per format name, and GetDataText turns a block into UTF-8 text. CMemoryClipboard takes
 * over a source and gives out data objects that later changes do not affect. SetClipboard swaps
 * the clipboard that GetClipboard returns for the whole program.
 */
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

namespace {

using Blob = std::vector<uint8_t>;

TEST(DataSourceTest, KeepsBlocksByFormatInOrderOfFirstSetting)
{
    COleDataSource source;
    source.SetText(kDisplayTextClipFormat, "display");
    source.SetData(kEventClipFormat, Blob{1, 2, 3});
    // Setting a format again changes its content but not its place, so the display text still
    // comes first in GetFormats.
    source.SetText(kDisplayTextClipFormat, "again");  // replaced in place

    EXPECT_EQ(source.GetFormats(), (std::vector<std::string>{kDisplayTextClipFormat, kEventClipFormat}));
    EXPECT_TRUE(source.IsDataAvailable(kEventClipFormat));
    EXPECT_FALSE(source.IsDataAvailable(kContactClipFormat));

    Blob bytes{9};
    EXPECT_FALSE(source.GetData(kContactClipFormat, bytes));
    EXPECT_EQ(bytes, Blob{9});  // untouched
    EXPECT_TRUE(source.GetData(kEventClipFormat, bytes));
    EXPECT_EQ(bytes, (Blob{1, 2, 3}));

    std::string text;
    EXPECT_TRUE(GetDataText(source, kDisplayTextClipFormat, text));
    EXPECT_EQ(text, "again");
}

// Three outcomes are kept apart: a block with a zero byte gives the text before it, an empty block
// succeeds with an empty text, and an absent format fails and leaves the caller's string alone.
TEST(DataSourceTest, TextStopsAtATerminatorSentAlong)
{
    COleDataSource source;
    source.SetData(kTextClipFormat, Blob{'h', 'i', 0, 'x'});
    source.SetData(kContactLinkClipFormat, Blob{});
    std::string text = "old";
    EXPECT_TRUE(GetDataText(source, kTextClipFormat, text));
    EXPECT_EQ(text, "hi");
    EXPECT_TRUE(GetDataText(source, kContactLinkClipFormat, text));
    EXPECT_EQ(text, "");
    text = "old";
    EXPECT_FALSE(GetDataText(source, kEventClipFormat, text));
    EXPECT_EQ(text, "old");
}

// The lone E9 is not valid UTF-8, so the block is taken as Windows-1252 and becomes C3 A9. The
// second block is already valid UTF-8 and must not be converted again.
TEST(DataSourceTest, TextOfAnotherProgramInWindows1252BecomesUtf8)
{
    COleDataSource source;
    source.SetData(kTextClipFormat, Blob{'c', 'a', 'f', 0xE9, 0, 'x'});
    source.SetData(kDisplayTextClipFormat, Blob{'c', 'a', 'f', 0xC3, 0xA9});
    std::string text;
    EXPECT_TRUE(GetDataText(source, kTextClipFormat, text));
    EXPECT_EQ(text, "caf\xC3\xA9");
    EXPECT_TRUE(GetDataText(source, kDisplayTextClipFormat, text));
    EXPECT_EQ(text, "caf\xC3\xA9");
}

TEST(MemoryClipboardTest, HandsOutSnapshots)
{
    CMemoryClipboard clipboard;
    EXPECT_EQ(clipboard.GetDataObject(), nullptr);
    // A null source is refused.
    EXPECT_FALSE(clipboard.SetDataSource(nullptr));

    auto first = std::make_unique<COleDataSource>();
    first->SetText(kTextClipFormat, "one");
    ASSERT_TRUE(clipboard.SetDataSource(std::move(first)));
    const std::unique_ptr<IDataObject> pasted = clipboard.GetDataObject();
    ASSERT_NE(pasted, nullptr);

    auto second = std::make_unique<COleDataSource>();
    second->SetText(kTextClipFormat, "two");
    clipboard.SetDataSource(std::move(second));

    // The object fetched before the second source was set still holds "one"; only a new fetch sees
    // "two".
    std::string text;
    GetDataText(*pasted, kTextClipFormat, text);
    EXPECT_EQ(text, "one");
    GetDataText(*clipboard.GetDataObject(), kTextClipFormat, text);
    EXPECT_EQ(text, "two");

    clipboard.Clear();
    EXPECT_EQ(clipboard.GetDataObject(), nullptr);
}

TEST(MemoryClipboardTest, InstalledClipboardIsTheOneInUse)
{
    CMemoryClipboard mine;
    IClipboard* before = SetClipboard(&mine);
    EXPECT_EQ(&GetClipboard(), &mine);
    // SetClipboard returns the one it replaces. The earlier clipboard must be put back before mine
    // goes out of scope, or the program would keep a pointer to a destroyed object.
    EXPECT_EQ(SetClipboard(before), &mine);
    EXPECT_NE(&GetClipboard(), &mine);
}

}  // namespace

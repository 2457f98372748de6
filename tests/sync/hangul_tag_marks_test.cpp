/*
 * For each case of HangulTagCases, checks three things. First, the SyncText and editor forms
 * convert into each other, and LoadSyncText fits and yields the editor form. Second, a sync block
 * of the case with a leading long tag parses into one entry and rebuilds to the same bytes. Third,
 * the lyric panel shows the case's panel lines, both from that block and from a UTF-8 panel block
 * built from the editor form.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/hangul_tag_cases.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"

using namespace vexalo;
using vexalo::test::HangulTagCases;

TEST(HangulTagMarks, FormsLoaderBlockAndPanelStepOverWholeCharacters) {
  // The long tag for 00:01.00 that each case's panel field is defined under, in stored form; with
  // it the block has one timed entry.
  const std::string firstTag = "\xA2\xE2" "00000100" "\xA2\xD0\r\n";
  for (const auto& c : HangulTagCases()) {
    EXPECT_EQ(EditorFromSyncText(c.stored), c.editor) << c.name;
    const SyncTextBytes back = EncodeSyncText(c.editor);
    EXPECT_TRUE(back.Ok()) << c.name;
    EXPECT_EQ(back.bytes, c.stored) << c.name;

    const LoadedSyncText loaded = LoadSyncText(c.stored);
    EXPECT_TRUE(loaded.fits) << c.name;
    EXPECT_EQ(loaded.text, c.editor) << c.name;

    std::array<unsigned char, kSyncBlockBytes> block{};
    std::string error;
    ASSERT_TRUE(BuildSyncBlock(firstTag + c.stored, block, error)) << c.name << ": " << error;
    ResetSyncTable(1);
    ASSERT_EQ(ParseSyncBlock(kSyncMagic, block), 1) << c.name;
    EXPECT_EQ(RebuildSyncText(), firstTag + c.stored) << c.name;

    std::array<unsigned char, kLyricPanelBytes> panel{};
    ASSERT_GE(FormatLyricPanel(0, 0, 1, 0, panel), 0) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(panel.data()) + 16), c.panel) << c.name;

    // The panel's own block of the editor form shows the same.
    std::vector<unsigned char> utf8Block;
    ASSERT_TRUE(BuildPanelBlock("\u00A7" "00000100" "\u00BB\r\n" + c.editor, utf8Block, error)) << c.name;
    ResetSyncTable(1);
    ASSERT_EQ(ParseSyncBlock(kSyncMagic, utf8Block, SyncTextCoding::kUtf8), 1) << c.name;
    // Cleared so bytes left from the first FormatLyricPanel cannot end up in the string read from
    // the second.
    panel.fill(0);
    ASSERT_GE(FormatLyricPanel(0, 0, 1, 0, panel), 0) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(panel.data()) + 16), c.panel) << c.name;
  }
}

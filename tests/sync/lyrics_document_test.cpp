/*
 * Checks how lyrics documents are recognised and imported: LyricsDocumentKindOf gets the opening
 * text of each format, and ImportLyricsDocument gets a TTML round trip from editor form plus
 * inputs it must refuse.
 */
#include "sync/lyrics_document.h"

#include <gtest/gtest.h>

#include "sync/lrc_format.h"
#include "sync/ttml_format.h"
#include "sync/word_timing.h"

namespace vexalo {
namespace {

// A tt root after a declaration, comment or blank lines means TTML, and a Script Info header in
// any case means ASS; anything else means LRC, even "<ttx>", an LRC tag quoting Script Info or
// empty text.
TEST(LyricsDocument, KindIsToldByTheFirstCharacters) {
  const struct {
    const char* text;
    LyricsDocumentKind kind;
  } cases[] = {
      {"<?xml version=\"1.0\"?><tt/>", LyricsDocumentKind::kTtml},
      {"\xEF\xBB\xBF\r\n  <tt xmlns=\"http://www.w3.org/ns/ttml\">", LyricsDocumentKind::kTtml},
      {"<tt>", LyricsDocumentKind::kTtml},
      {"<tt:tt>", LyricsDocumentKind::kTtml},
      {"<!-- lyrics -->\n<tt>", LyricsDocumentKind::kTtml},
      {"[Script Info]\r\nScriptType: v4.00+", LyricsDocumentKind::kAss},
      {"\n[script info]", LyricsDocumentKind::kAss},
      {"<ttx>", LyricsDocumentKind::kLrc},
      {"[00:01.00]<00:01.00>a", LyricsDocumentKind::kLrc},
      {"[ti:Script Info]", LyricsDocumentKind::kLrc},
      {"plain words", LyricsDocumentKind::kLrc},
      {"", LyricsDocumentKind::kLrc},
  };
  for (const auto& c : cases) EXPECT_EQ(LyricsDocumentKindOf(c.text), c.kind) << c.text;
}

// The word times survive the trip from LRC to editor form to TTML and back, despite prepended
// bytes; import fails for a non-TTML root, a header-only ASS file and the LRC kind.
TEST(LyricsDocument, ImportKeepsWordTimesAndSaysWhatItCannotRead) {
  const std::string editor = LrcToEditorForm("[00:00.50]<00:00.50>one <00:00.90>two\n").editorText;
  const LyricsDocumentImport read = ImportLyricsDocument("\xEF\xBB\xBF" + EditorFormToTtml(editor), LyricsDocumentKind::kTtml);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(NormalizedWordLyrics(ReadWordLyrics(read.editorText)), NormalizedWordLyrics(ReadWordLyrics(editor)));
  const LyricsDocumentImport broken = ImportLyricsDocument("<html/>", LyricsDocumentKind::kTtml);
  EXPECT_FALSE(broken.ok);
  EXPECT_FALSE(broken.problems.empty());
  EXPECT_FALSE(ImportLyricsDocument("[Script Info]\n", LyricsDocumentKind::kAss).ok);
  EXPECT_FALSE(ImportLyricsDocument("[00:01.00]x", LyricsDocumentKind::kLrc).ok);
}

}  // namespace
}  // namespace vexalo

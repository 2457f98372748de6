// Details of the lyrics formats that each rest on one comparison or one table entry: a TTML line
// timed by begin and dur, the five XML entities, a '{' of the lyrics in ASS, the last SRT cue of a
// song shorter than its lyrics.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sync/ass_format.h"
#include "sync/srt_format.h"
#include "sync/timed_lyrics.h"
#include "sync/ttml_format.h"
#include "sync/xml_reader.h"

using namespace vexalo;

namespace {

std::string L(std::uint32_t ms) { return EditorLongTag(ms) + "\r\n"; }

std::string Ttml(const std::string& root, const std::string& body) {
  return "<tt xmlns=\"http://www.w3.org/ns/ttml\"" + root + "><body><div>" + body + "</div></body></tt>";
}

TEST(TtmlDetails, ALineWithBeginAndDurEndsAtTheirSum) {
  struct Case {
    const char* name;
    std::string body;
    std::string editor;
  };
  const std::vector<Case> cases = {
      // Its end (1.5 s + 2 s) comes before the next line: kept as the line's end.
      {"dur in seconds", "<p begin=\"1.5s\" dur=\"2s\">a</p><p begin=\"6s\">b</p>", L(1500) + "a\r\n" + L(3500) + L(6000) + "b\r\n"},
      {"dur as a clock time", "<p begin=\"00:00:01.000\" dur=\"00:00:00.500\">a</p><p begin=\"4s\">b</p>",
       L(1000) + "a\r\n" + L(1500) + L(4000) + "b\r\n"},
      // The last line: its end is kept unless it is 5 s after its start.
      {"the last line", "<p begin=\"2s\" dur=\"1s\">z</p>", L(2000) + "z\r\n" + L(3000)},
      {"an end beside dur wins", "<p begin=\"1s\" end=\"2s\" dur=\"9s\">a</p><p begin=\"6s\">b</p>",
       L(1000) + "a\r\n" + L(2000) + L(6000) + "b\r\n"},
  };
  for (const Case& c : cases) {
    const TtmlImport read = TtmlToEditorForm(Ttml("", c.body));
    ASSERT_TRUE(read.ok) << c.name;
    EXPECT_EQ(read.editorText, c.editor) << c.name;
    EXPECT_TRUE(read.problems.empty()) << c.name;
  }
}

TEST(XmlDetails, TheFiveEntitiesAreReadInTextAndAttributesAndWrittenBack) {
  const std::string all = "&amp;&lt;&gt;&quot;&apos;";
  const std::string document = "<r a=\"" + all + "\" b='" + all + "'>" + all + "</r>";
  XmlReader xml(document);
  XmlEvent e;
  ASSERT_TRUE(xml.Next(e)) << xml.Error();
  ASSERT_EQ(e.kind, XmlEvent::Kind::kStart);
  ASSERT_NE(e.Attribute("a"), nullptr);
  EXPECT_EQ(*e.Attribute("a"), "&<>\"'");
  ASSERT_NE(e.Attribute("b"), nullptr);
  EXPECT_EQ(*e.Attribute("b"), "&<>\"'");
  ASSERT_TRUE(xml.Next(e));
  ASSERT_EQ(e.kind, XmlEvent::Kind::kText);
  EXPECT_EQ(e.text, "&<>\"'");
  // Each alone, among text: a name that is none of the five stays as it stands.
  for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
           {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&apo;", "&apo;"}}) {
    const std::string small = "<r x=\"1" + entity + "2\">1" + entity + "2</r>";
    XmlReader one(small);
    ASSERT_TRUE(one.Next(e));
    ASSERT_NE(e.Attribute("x"), nullptr);
    EXPECT_EQ(*e.Attribute("x"), "1" + c + "2") << entity;
    ASSERT_TRUE(one.Next(e));
    EXPECT_EQ(e.text, "1" + c + "2") << entity;
  }
  // The writer escapes the four a double-quoted attribute or text needs; TTML reads them back.
  EXPECT_EQ(XmlEscaped("&<>\"'"), "&amp;&lt;&gt;&quot;'");
  const std::string editor = L(1000) + "Tom & Jerry's \"<b>\"\r\n";
  const std::string ttml = EditorFormToTtml(editor, "a\"&<'>");
  EXPECT_NE(ttml.find("xml:lang=\"a&quot;&amp;&lt;'&gt;\""), std::string::npos) << ttml;
  EXPECT_NE(ttml.find(">Tom &amp; Jerry's \"&lt;b&gt;\"</p>"), std::string::npos) << ttml;
  const TtmlImport back = TtmlToEditorForm(ttml);
  EXPECT_EQ(back.language, "a\"&<'>");
  EXPECT_EQ(back.editorText, editor);
}

TEST(AssDetails, ABraceOfTheLyricsIsWrittenFullWidthAndNeverOpensATag) {
  const std::string ass = EditorFormToAss(L(1000) + "a{b}c {\\k50}\r\n");
  EXPECT_NE(ass.find(",,a\uFF5Bb}c \uFF5B\\k50}\r\n"), std::string::npos) << ass;
  EXPECT_EQ(ass.find("a{b"), std::string::npos) << ass;
  const AssImport back = AssToEditorForm(ass);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.editorText, L(1000) + "a\uFF5Bb}c \uFF5B\\k50}\r\n");
  EXPECT_TRUE(back.problems.empty());
}

TEST(SrtDetails, TheLastCueOfASongShorterThanItsLyricsLastsFiveSeconds) {
  // The song ends before the last cue starts, or just as it starts: its end would come before
  // the cue's start (or on it), so the cue keeps its 5 s. Ending after the start, it cuts it short.
  const std::string editor = L(1000) + "a\r\n" + L(3000) + "b\r\n";
  const std::string first = "1\r\n00:00:01,000 --> 00:00:03,000\r\na\r\n\r\n";
  struct Case {
    std::uint32_t song;
    std::string last;
  };
  for (const Case& c : std::vector<Case>{{2'500, "00:00:03,000 --> 00:00:08,000"},
                                         {3'000, "00:00:03,000 --> 00:00:08,000"},
                                         {3'010, "00:00:03,000 --> 00:00:03,010"},
                                         {7'990, "00:00:03,000 --> 00:00:07,990"},
                                         {8'000, "00:00:03,000 --> 00:00:08,000"}})
    EXPECT_EQ(EditorFormToSrt(editor, c.song), first + "2\r\n" + c.last + "\r\nb\r\n") << c.song;
}

}  // namespace

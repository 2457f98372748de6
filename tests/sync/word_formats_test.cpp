// The karaoke formats against one table of documents: each written and read back gives the same
// word timing, to 10 ms.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sync/ass_format.h"
#include "sync/lrc_format.h"
#include "sync/timed_lyrics.h"
#include "sync/ttml_format.h"
#include "sync/word_timing.h"
#include "syncmp3/lyrics_frames.h"

using namespace vexalo;

namespace vexalo {
// Declared in the library's namespace so googletest finds it by argument-dependent lookup and
// prints a failing WordLyrics as editor form text on a line of its own.
void PrintTo(const WordLyrics& lyrics, std::ostream* os) { *os << "\n" << WordLyricsToEditorForm(lyrics); }
}  // namespace vexalo

namespace {

// A long tag fills its own line, so the group's rows follow it; a group with no rows after a lyric
// line is that line's end.
std::string L(std::uint32_t ms) { return EditorLongTag(ms) + "\r\n"; }
// A short tag carries no line break: it sits in the row just before the word it times.
std::string S(std::uint32_t ms) { return EditorShortTag(ms); }

// One test document; name labels failures through SCOPED_TRACE.
struct Document {
  const char* name;
  std::string editor;
};

// Covers timed words with and without line ends, Hangul by syllable and by word, lines without
// word marks, untimed text before a first mark, markup characters, and an end equal to the next
// group's start.
std::vector<Document> Documents() {
  return {
      {"Latin words, ends on some lines",
       L(1000) + S(1000) + "Hello " + S(1500) + "world\r\n" + L(2500) + L(3000) + S(3000) + "Second " + S(3410) +
           "line\r\n" + L(5000) + "last " + S(5600) + "one\r\n"},
      {"Hangul syllables with an end",
       L(61'230) + S(61'230) + "\uC548" + S(61'400) + "\uB155 " + S(61'800) + "\uD558" + S(62'000) + "\uC138" +
           S(62'250) + "\uC694\r\n" + L(63'000) + L(64'000) + S(64'000) + "\uC0AC" + S(64'300) + "\uB791\r\n" +
           L(65'000)},
      {"Hangul words, the first word late", L(1000) + S(1200) + "\uC0AC\uB791\uD574 " + S(1900) + "you\r\n" + L(3000)},
      {"lines only, with a pause and an empty line",
       L(0) + L(500) + "one\r\n" + L(2000) + L(2500) + L(3000) + "two\r\n"},
      {"untimed words before the first mark, two rows", L(1000) + "Oh, " + S(1500) + "yeah\r\nand more\r\n" + L(4000)},
      {"markup characters", L(1000) + S(1000) + "<b>&amp; " + S(1500) + "\"q\" 'a'\r\n"},
      {"an empty line where the line before ends",
       L(1000) + S(1000) + "a " + S(1500) + "b\r\n" + L(2000) + L(2000) + L(3000) + S(3000) + "c\r\n"},
  };
}

// Both sides are normalized (1,004 ms becomes 1,000, an end before the line's start and empty
// spans go), so differences no format can carry do not count.
WordLyrics Normal(std::string_view editor) { return NormalizedWordLyrics(ReadWordLyrics(editor)); }

// Writes a SYLT frame body and parses it back; a parse failure is reported with the parser's
// reason, and the test still compares whatever editorText the parser left.
std::string ThroughSylt(const std::string& editor) {
  ParsedLyricsFrame parsed;
  std::string why;
  EXPECT_TRUE(ParseSyltBody(BuildSyltBody(editor), parsed, why)) << why;
  return parsed.editorText;
}

// Writes enhanced LRC with an empty second argument and reads it back; any problem the reader
// lists fails the test and prints its summary.
std::string ThroughEnhancedLrc(const std::string& editor) {
  const LrcImport read = LrcToEditorForm(EditorFormToLrc(editor, {}, LrcStyle::kEnhanced));
  EXPECT_TRUE(read.problems.empty()) << LrcProblemSummary(read.problems);
  return read.editorText;
}

// TTML must be accepted (ok) and raise no problems, and ASS below is held to the same checks.
std::string ThroughTtml(const std::string& editor) {
  const TtmlImport read = TtmlToEditorForm(EditorFormToTtml(editor));
  EXPECT_TRUE(read.ok);
  EXPECT_TRUE(read.problems.empty()) << LrcProblemSummary(read.problems);
  return read.editorText;
}

std::string ThroughAss(const std::string& editor) {
  const AssImport read = AssToEditorForm(EditorFormToAss(editor));
  EXPECT_TRUE(read.ok);
  EXPECT_TRUE(read.problems.empty()) << LrcProblemSummary(read.problems);
  return read.editorText;
}

}  // namespace

TEST(WordFormats, EveryFormatGivesBackTheWordTiming) {
  const std::pair<const char*, std::function<std::string(const std::string&)>> formats[] = {
      {"enhanced LRC", ThroughEnhancedLrc}, {"TTML", ThroughTtml}, {"ASS", ThroughAss}, {"SYLT", ThroughSylt}};
  for (const Document& d : Documents()) {
    for (const auto& [format, through] : formats) {
      SCOPED_TRACE(std::string(d.name) + " through " + format);
      const std::string back = through(d.editor);
      EXPECT_EQ(Normal(back), Normal(d.editor)) << back;
    }
  }
}

// Enhanced LRC read, written as TTML and read again must give back the very same LRC bytes, so
// TTML keeps all that enhanced LRC holds here.
TEST(WordFormats, EnhancedLrcThroughTtmlIsTheSameFile) {
  for (const Document& d : Documents()) {
    SCOPED_TRACE(d.name);
    const std::string lrc = EditorFormToLrc(d.editor, {}, LrcStyle::kEnhanced);
    const TtmlImport ttml = TtmlToEditorForm(EditorFormToTtml(LrcToEditorForm(lrc).editorText));
    EXPECT_EQ(EditorFormToLrc(ttml.editorText, {}, LrcStyle::kEnhanced), lrc);
  }
}

TEST(WordFormats, EnhancedLrcWritesLineEndsAsAMarkAtTheLineEnd) {
  // Hello world ends at 2,500 ms through the group without lyric; plain has no word marks, so the
  // group at 4,000 after it stays a stamp line of its own.
  const std::string editor = L(1000) + S(1000) + "Hello " + S(1500) + "world\r\n" + L(2500) + L(3000) + "plain\r\n" + L(4000);
  // A word line's end is a mark; a line without word marks keeps its stamp without lyric.
  EXPECT_EQ(EditorFormToLrc(editor, {}, LrcStyle::kEnhanced, "\n"),
            "[00:01.00]<00:01.00>Hello <00:01.50>world<00:02.50>\n[00:03.00]plain\n[00:04.00]\n");
  // Plain style drops every word mark, so the 2,500 ms end becomes an empty stamp line.
  EXPECT_EQ(EditorFormToLrc(editor, {}, LrcStyle::kPlain, "\n"),
            "[00:01.00]Hello world\n[00:02.50]\n[00:03.00]plain\n[00:04.00]\n");
  // Read back, the end mark is a group without lyric again.
  EXPECT_EQ(LrcToEditorForm("[00:01.00]<00:01.00>Hello <00:01.50>world <00:02.50>\n").editorText,
            L(1000) + S(1000) + "Hello " + S(1500) + "world\r\n" + L(2500));
}

// A trailing word mark is the line's end only from the line's start to the next line's start;
// elsewhere it stays a word mark. Either way, enhanced and plain LRC read back as they were read.
TEST(WordFormats, TrailingMarksOutOfTheLineSpanStayWordMarksAndEveryFormReadsBack) {
  struct Case {
    const char* name;
    std::string lrc;
    std::string editor;
  };
  // An end of 2,000 between the starts 1,000 and 3,000, or one equal to the next start, becomes a
  // group without lyric; 5,000 under a line starting at 8,000, or 4,000 past a next start of
  // 3,000, stays a short tag. [00:0x] is no stamp, so that row belongs to the group above, and
  // lines of marks before any stamp read as nothing.
  const std::vector<Case> cases = {
      {"an end within the span", "[00:01.00]<00:01.00>a <00:01.50>b<00:02.00>\n[00:03.00]c\n",
       L(1000) + S(1000) + "a " + S(1500) + "b\r\n" + L(2000) + L(3000) + "c\r\n"},
      {"an end before the line's start", "[00:05.00]<00:05.00>Ev<00:05.90>word\n[00:08.00]<00:08.00>one<00:05.00>\n",
       L(5000) + S(5000) + "Ev" + S(5900) + "word\r\n" + L(8000) + S(8000) + "one" + S(5000) + "\r\n"},
      {"an end past the next line's start", "[00:01.00]<00:01.00>a <00:01.50>b<00:04.00>\n[00:03.00]c\n",
       L(1000) + S(1000) + "a " + S(1500) + "b" + S(4000) + "\r\n" + L(3000) + "c\r\n"},
      {"an end on the next line's start", "[00:01.00]a<00:03.00>\n[00:03.00]c\n",
       L(1000) + "a\r\n" + L(3000) + L(3000) + "c\r\n"},
      {"two trailing marks: a word mark, then the end", "[00:01.00]<00:01.00>a<00:01.50><00:02.00>\n[00:03.00]c\n",
       L(1000) + S(1000) + "a" + S(1500) + "\r\n" + L(2000) + L(3000) + "c\r\n"},
      {"two trailing marks on a line that is not a stamp", "[00:01.00]a\n[00:0x]b<00:01.50><00:02.00>\n",
       L(1000) + "a\r\n[00:0x]b" + S(1500) + "\r\n" + L(2000)},
      {"leading lines of word marks only", "<00:02.00> \n<00:03.00>\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string read = LrcToEditorForm(c.lrc).editorText;
    EXPECT_EQ(read, c.editor);
    for (LrcStyle style : {LrcStyle::kEnhanced, LrcStyle::kPlain}) {
      const std::string once = EditorFormToLrc(read, {}, style);
      // Plain LRC carries no word marks, so its round trip must give the first reading without its
      // short tags.
      EXPECT_EQ(LrcToEditorForm(once).editorText, style == LrcStyle::kEnhanced ? read : WithoutShortTags(read)) << once;
    }
  }
}

// The writer puts an end as a trailing mark only where the reader takes it back as that end.
TEST(WordFormats, EndsTheReaderWouldNotTakeBackStayStamps) {
  // Each text holds an end that the writer must keep as a stamp line; the comments give the reason
  // the reader would not take it back as a trailing mark.
  const std::vector<std::pair<const char*, std::string>> editors = {
      // blank lines below the group without lyric would be read back before it
      {"blank lines below the end", L(1000) + S(1000) + "a " + S(1500) + "b\r\n" + L(2000) + "\r\n\r\n" + L(3000) + "c"},
      // a line above every stamp is no line of a group
      {"a leading word line", S(1000) + "a " + S(1500) + "b\r\n" + L(2000) + L(3000) + "c"},
      // the reader drops blanks before a trailing mark
      {"a line ending in blanks", L(1000) + S(1000) + "a " + S(1500) + "b \t\r\n" + L(2000) + L(3000) + "c"},
      // a word mark holds no time past 99:59.99
      {"an end past the latest word mark", L(1000) + S(1000) + "a " + S(1500) + "b\r\n" + L(6'000'000)},
      // the end after the next line's start
      {"an end out of order", L(1000) + S(1000) + "a " + S(1500) + "b\r\n" + L(4000) + L(3000) + "c"},
  };
  for (const auto& [name, editor] : editors) {
    SCOPED_TRACE(name);
    const std::string lrc = EditorFormToLrc(editor, {}, LrcStyle::kEnhanced, "\n");
    // No > before a line break means that no LRC line ends in a word mark.
    EXPECT_EQ(lrc.find(">\n"), std::string::npos) << lrc;
    // Groups in time order come back as they were.
    if (editor.find(L(4000)) == std::string::npos) EXPECT_EQ(LrcToEditorForm(lrc).editorText, editor) << lrc;
  }
}

TEST(WordFormats, TtmlDocument) {
  const std::string editor = L(1000) + S(1000) + "Hello " + S(1500) + "world\r\n" + L(2500);
  // Each span ends where the next begins and the last at the line's end, 2,500 ms; the blank
  // between words sits outside the spans, and the second argument becomes xml:lang.
  EXPECT_EQ(EditorFormToTtml(editor, "en"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\" "
            "xmlns:itunes=\"http://music.apple.com/lyric-ttml-internal\" itunes:timing=\"Word\" xml:lang=\"en\">\n"
            "  <body>\n    <div>\n"
            "      <p begin=\"00:00:01.000\" end=\"00:00:02.500\"><span begin=\"00:00:01.000\" end=\"00:00:01.500\">Hello"
            "</span> <span begin=\"00:00:01.500\" end=\"00:00:02.500\">world</span></p>\n"
            "    </div>\n  </body>\n</tt>\n");
  EXPECT_NE(EditorFormToTtml(L(1000) + "line\r\n").find("itunes:timing=\"Line\""), std::string::npos);
}

TEST(WordFormats, TtmlOfOtherToolsIsReadAndWhatIsDroppedIsTold) {
  // Covers a byte order mark, a comment, translations, times as bare seconds, ms, minutes:seconds
  // and hours:minutes:seconds, a row break, entities, a background span, singers and a frame time.
  const std::string ttml =
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made elsewhere -->\n"
      "<tt xmlns=\"http://www.w3.org/ns/ttml\" xmlns:ttm=\"http://www.w3.org/ns/ttml#metadata\" xml:lang=\"ko\">\n"
      "<head><metadata><iTunesMetadata><translations><translation lang=\"en\"/></translations></iTunesMetadata>"
      "</metadata></head>\n"
      "<body><div begin=\"0s\">\n"
      "  <p begin=\"1.5\" end=\"3.2\" ttm:agent=\"v1\">\n"
      "    <span begin=\"1.5s\" end=\"2s\">Hel</span><span begin=\"2000ms\" end=\"2.5s\">lo</span>\n"
      "    <span begin=\"00:02.600\">there</span><br/>next &amp; row\n"
      "    <span ttm:role=\"x-bg\"><span begin=\"2.8\">(ooh)</span></span>\n"
      "  </p>\n"
      "  <p begin=\"0:01:00.000\" end=\"0:01:05.000\" ttm:agent=\"v2\">Line &#xC548;&#50504;</p>\n"
      "  <p begin=\"12f\">frames</p>\n"
      "</div></body></tt>\n";
  const TtmlImport read = TtmlToEditorForm(ttml);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.language, "ko");
  // The blanks between spans read as one blank after lo, <br/> splits rows, the background span
  // goes, 3.2 s becomes the end group at 3,200, and &#xC548; equals &#50504; since 0xC548 is
  // 50,504; the p timed 12f gets no time, so its text is a row of the 60,000 group.
  EXPECT_EQ(read.editorText, L(1500) + S(1500) + "Hel" + S(2000) + "lo " + S(2600) + "there\r\nnext & row\r\n" + L(3200) +
                                 L(60'000) + "Line \uC548\uC548\r\nframes\r\n");
  std::string told;
  // Problem numbers count the TTML text's own lines from 1, so the head is 4 and the background
  // span 9.
  for (const LrcProblem& p : read.problems) told += std::to_string(p.line) + ": " + p.text + "\n";
  EXPECT_NE(told.find("4: translations are not kept"), std::string::npos) << told;
  EXPECT_NE(told.find("9: background vocals"), std::string::npos) << told;
  EXPECT_NE(told.find("11: the singers of the lines (ttm:agent) are not kept"), std::string::npos) << told;
  EXPECT_NE(told.find("12: begin=\"12f\" is in frames or ticks"), std::string::npos) << told;
}

TEST(WordFormats, BrokenTtmlIsRefusedWithWhy) {
  struct Case {
    std::string text;
    std::string why;
  };
  // Each broken document is refused with ok false, and the first problem names the cause.
  const Case cases[] = {
      {"", "the document is empty"},
      {"<html><body/></html>", "the document's root is not <tt>"},
      {"<tt x=1/>", "attribute x is not quoted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TtmlImport read = TtmlToEditorForm(c.text);
    EXPECT_FALSE(read.ok);
    ASSERT_FALSE(read.problems.empty());
    EXPECT_NE(read.problems[0].text.find(c.why), std::string::npos) << read.problems[0].text;
  }
  // A fault after good lines keeps them, and says where the rest was lost.
  const TtmlImport cut = TtmlToEditorForm("<tt><body><p begin=\"1s\">a</p>\n<p begin=\"2s\">b</body></tt>");
  EXPECT_TRUE(cut.ok);
  EXPECT_EQ(cut.editorText, L(1000) + "a\r\n" + L(2000) + "b\r\n");
  ASSERT_FALSE(cut.problems.empty());
  EXPECT_NE(cut.problems[0].text.find("</body> closes <p>; the rest is not read"), std::string::npos)
      << cut.problems[0].text;
}

TEST(WordFormats, AssScript) {
  const std::string editor = L(1000) + "Oh " + S(1200) + "Hello " + S(1500) + "world\r\nrow two\r\n" + L(2500);
  const std::string ass = EditorFormToAss(editor);
  EXPECT_NE(ass.find("[Script Info]\r\nScriptType: v4.00+\r\n"), std::string::npos);
  EXPECT_NE(ass.find("\r\nStyle: Default,"), std::string::npos);
  // The Dialogue runs from 1,000 to 2,500 ms; Oh stays untimed, an empty {\k20} fills 1,000 to
  // 1,200 ms, Hello takes 30 hundredths to 1,500, world 100 to the end, and \N starts the second
  // row.
  EXPECT_NE(ass.find("\r\nDialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Oh {\\k20}{\\k30}Hello {\\k100}world\\Nrow two\r\n"),
            std::string::npos)
      << ass;
  // 3,723,456 ms is 1 h 2 min 3.456 s: the hour is not padded and 3.456 rounds to 3.46.
  EXPECT_EQ(AssTimeText(3'723'456), "1:02:03.46");
}

TEST(WordFormats, AssOfOtherToolsIsRead) {
  // Lines end in LF; the Dialogue at 3 s comes before the one at 1 s, and a Comment, extra
  // override tags, \N, \h and a Dialogue without fields are mixed in.
  const std::string ass =
      "[Script Info]\nTitle: x\n\n[Events]\n"
      "Format: Layer, Start, End, Style, Actor, MarginL, MarginR, MarginV, Effect, Text\n"
      "Comment: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,note\n"
      "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,{\\kf50}Sec{\\ko50}ond, with comma\n"
      "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\be1\\K40}Fir{\\k60}st\\Nrow\\hx\n"
      "Dialogue: bad line\n";
  const AssImport read = AssToEditorForm(ass);
  ASSERT_TRUE(read.ok);
  // Dialogues come out in time order; \K40, \kf50 and \ko50 count like \k, so st starts 400 ms and
  // ond 500 ms after their lines start; \h becomes a no-break space, and commas in the last field
  // stay text.
  EXPECT_EQ(read.editorText, L(1000) + S(1000) + "Fir" + S(1400) + "st\r\nrow\u00A0x\r\n" + L(2000) + L(3000) + S(3000) +
                                 "Sec" + S(3500) + "ond, with comma\r\n" + L(4000));
  std::string told;
  // Counting the section header as 1, the Comment is 6 and the bad Dialogue 9.
  for (const LrcProblem& p : read.problems) told += std::to_string(p.line) + ": " + p.text + "\n";
  EXPECT_NE(told.find("6: Comment lines"), std::string::npos) << told;
  EXPECT_NE(told.find("8: override tags other than \\k (\\be) are dropped"), std::string::npos) << told;
  EXPECT_NE(told.find("9: a Dialogue line without a good Start time"), std::string::npos) << told;
  // Text with no script sections is refused.
  EXPECT_FALSE(AssToEditorForm("just text").ok);
}

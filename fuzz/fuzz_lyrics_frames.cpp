// The SYLT and USLT frame readers and builders over any frame data: a body that reads gives lyrics
// whose frame, built and read again, gives the same key, the same timed groups (times and texts)
// and the same word marks, and building again from those gives the same body (for USLT text that is no LRC; an LRC
// text's own round trip is the LRC harness's). The first input byte picks the frame kind and, for
// SYLT, whether its times may count MPEG frames.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "sync/timed_lyrics.h"
#include "sync/word_timing.h"
#include "syncmp3/lyrics_frames.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

namespace {

std::string Groups(std::string_view editor) {
  std::string all;
  for (const PlainTimedText& group : PlainGroupsInTimeOrder(editor))
    all += std::to_string(group.millis) + ":" + Hex(group.text) + "\n";
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool sylt = data[0] & 1;
  const double millisPerFrame = (data[0] & 2) ? 26.122448979591837 : 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);

  ParsedLyricsFrame parsed;
  std::string why;
  if (sylt) {
    if (!ParseSyltBody(body, parsed, why, millisPerFrame)) return 0;
    const std::string built = BuildSyltBody(parsed.editorText, parsed.key);
    ParsedLyricsFrame again;
    FUZZ_CHECK(ParseSyltBody(built, again, why), why + "\nbuilt " + Hex(built));
    FUZZ_CHECK(again.cutBytes == 0 && again.key == parsed.key);
    FUZZ_CHECK(Groups(again.editorText) == Groups(parsed.editorText),
               "\nread  " + Groups(parsed.editorText) + "again " + Groups(again.editorText) + "body " + Hex(body));
    // The word marks too come back where they were.
    FUZZ_CHECK(NormalizedWordLyrics(ReadWordLyrics(again.editorText)) == NormalizedWordLyrics(ReadWordLyrics(parsed.editorText)),
               "word marks differ\nread  " + Hex(parsed.editorText) + "\nagain " + Hex(again.editorText));
    FUZZ_CHECK(BuildSyltBody(again.editorText, again.key) == built,
               "built twice\nfirst  " + Hex(built) + "\nsecond " + Hex(BuildSyltBody(again.editorText, again.key)));
  } else {
    if (!ParseUsltBody(body, parsed, why)) return 0;
    const std::string built = BuildUsltBody(parsed.editorText, parsed.tags, parsed.key);
    ParsedLyricsFrame again;
    FUZZ_CHECK(ParseUsltBody(built, again, why), why);
    FUZZ_CHECK(again.key == parsed.key && again.lrc == parsed.lrc);
    // LRC text's own trip through the editor form is the LRC reader's and writer's to keep (their
    // harness checks it); here the frame around it.
    if (parsed.lrc) return 0;
    FUZZ_CHECK(Groups(again.editorText) == Groups(parsed.editorText),
               "\nread  " + Groups(parsed.editorText) + "again " + Groups(again.editorText) + "body " + Hex(body));
    FUZZ_CHECK(BuildUsltBody(again.editorText, again.tags, again.key) == built,
               "built twice\nfirst  " + Hex(built) + "\nsecond " + Hex(BuildUsltBody(again.editorText, again.tags, again.key)));
  }
  return 0;
}

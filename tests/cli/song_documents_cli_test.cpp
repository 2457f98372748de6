// TTML and ASS saved into a song (embed --ttml / --ass): the field or frame that carries them, what
// mutagen reads there, and opening and extract reading them back with their word times.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/song_fixtures.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using vexalo::test::RunProgram;
using vexalo::test::RunSyncTool;

namespace {

const std::string kWordLrc = "[00:01.00]<00:01.00>Hello <00:01.50>big <00:02.00>world<00:02.80>\r\n"
                             "[00:03.00]<00:03.00>\xEC\x82\xAC<00:03.30>\xEB\x9E\x91<00:03.60>\xED\x95\xB4\r\n";

// mutagen's reading of the song's lyrics field: the USLT frames', LYRICS comment's or ©lyr item's
// text.
const char kFieldScript[] =
    "import sys, mutagen\n"
    "f = mutagen.File(sys.argv[1])\n"
    "t = f.tags\n"
    "for k in t.keys():\n"
    "  n = k.split(':')[0].upper()\n"
    "  if n in ('USLT', 'LYRICS', '\\xa9LYR'):\n"
    "    v = t[k]\n"
    "    v = v.text if hasattr(v, 'text') else v\n"
    "    sys.stdout.write(v[0] if isinstance(v, list) else v)\n";

class SongDocumentsCli : public vexalo::test::TempFolderTest {};

TEST_F(SongDocumentsCli, TtmlAndAssGoIntoTheLyricsFieldAndComeBackWithWordTimes) {
  const bool mutagen = RunProgram("/usr/bin/python3", {"-c", "import mutagen"}).status == 0;
  Put("words.lrc", kWordLrc);
  for (const char* form : {"ttml", "ass"}) {
    // The document as convert writes it from the same lyrics.
    ASSERT_EQ(RunSyncTool({"convert", P("words.lrc"), "-o", P(std::string("words.") + form)}).status, 0);
    const std::string document = Get(P(std::string("words.") + form));
    ASSERT_FALSE(document.empty());
    for (const char* kind : {"mp3", "flac16", "aac", "wav16"}) {
      SCOPED_TRACE(std::string(form) + " " + kind);
      const std::string source = std::string(kind) == "mp3" ? vexalo::test::FixturePath("stereo_44k.mp3")
                                                           : vexalo::test::SongPath(kind);
      ASSERT_FALSE(source.empty());
      const std::string out = P(std::string(kind) + "-" + form + fs::path(source).extension().string());
      // The USLT frame alone in an ID3 chunk: the reader must find the document there.
      std::vector<std::string> args = {"embed", source, P("words.lrc"), "-o", out, std::string("--") + form};
      if (std::string(kind) == "wav16") args.push_back("--no-sylt");
      auto r = RunSyncTool(args);
      ASSERT_EQ(r.status, 0) << r.err;
      if (mutagen) {
        const auto m = RunProgram("/usr/bin/python3", {"-c", kFieldScript, out});
        ASSERT_EQ(m.status, 0) << m.err;
        EXPECT_EQ(m.out, document);
      }
      r = RunSyncTool({"extract", out, "--format", "lrc"});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, kWordLrc);
      r = RunSyncTool({"extract", out, "--format", form});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, document);
    }
  }
}

// Bad input is refused with what and why, exit 2 for a usage error, nothing written; a field that
// only looks like a document is read as the text it is.
TEST_F(SongDocumentsCli, BadInputIsRefusedAndBrokenDocumentsReadAsText) {
  Put("words.lrc", kWordLrc);
  const std::string song = vexalo::test::FixturePath("stereo_44k.mp3");
  auto r = RunSyncTool({"embed", song, P("words.lrc"), "-o", P("out.mp3"), "--ttml", "--ass"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--enhanced, --ttml and --ass each choose the lyrics field's form: give one"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(P("out.mp3")));
  r = RunSyncTool({"extract", song, "--format", "xml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--format takes snc, lrc, srt, ttml or ass, not 'xml'"), std::string::npos) << r.err;

  const std::string flac = vexalo::test::SongPath("flac16");
  ASSERT_FALSE(flac.empty());
  Put("broken.lrc", "<?xml version=\"1.0\"?>\n<tt>\n");
  ASSERT_EQ(RunSyncTool({"embed", flac, P("broken.lrc"), "-o", P("broken.flac")}).status, 0);
  r = RunSyncTool({"extract", P("broken.flac"), "--format", "lrc"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("<tt>"), std::string::npos) << r.out;
}

}  // namespace

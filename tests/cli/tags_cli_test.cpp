// vexalo-sync tags and set-tags, checked against mutagen and mpg123 where they are installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "common/safe_file.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "tags/id3_test_bytes.h"

namespace fs = std::filesystem;
using namespace vexalo;
using namespace vexalo::test;

namespace {

// python3 runs once per test process, and the static keeps its answer for later calls.
bool HaveMutagen() {
  static const bool have = RunProgram("/usr/bin/python3", {"-c", "import mutagen.id3"}).status == 0;
  return have;
}

class TagsCliTest : public vexalo::test::TempFolderTest {
 protected:
  // Copies a fixture into the temporary folder, replacing any earlier copy, so tests edit the copy
  // and never the fixture.
  std::string Copy(const std::string& fixture) {
    fs::path p = dir / fixture;
    fs::copy_file(FixturePath(fixture), p, fs::copy_options::overwrite_existing);
    return p.string();
  }
  // Runs a Python snippet with the file's path as sys.argv[1]; returns its standard output.
  static std::string Python(const std::string& script, const std::string& path) {
    // A failing script counts as a test failure, but its output is still returned.
    ToolResult r = RunProgram("/usr/bin/python3", {"-c", script, path});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  // mpg123 -q -s writes the decoded samples to stdout. Equal PCM before and after an edit shows
  // the audio frames were not changed.
  static std::string Pcm(const std::string& path) {
    ToolResult r = RunProgram("mpg123", {"-q", "-s", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(r.out.empty());
    return r.out;
  }
  // The frames of the file's tag as mutagen reads them, one "ID=text" a line.
  static std::string MutagenFrames(const std::string& path) {
    // translate=False keeps the frames as the file stores them instead of upgrading v2.3 frames.
    // The first line printed, "version 3" or "version 4", tells callers which year frame to
    // expect.
    return Python(
        "import sys, mutagen.id3\n"
        "t = mutagen.id3.ID3(sys.argv[1], translate=False)\n"
        "print('version', t.version[1])\n"
        "for k in ('TRCK','TIT2','TPE1','TALB','TYER','TDRC','TCON'):\n"
        "  if k in t: print(k + '=' + str(t[k].text[0]))\n"
        "for c in t.getall('COMM'): print('COMM=' + c.lang + '/' + c.desc + '/' + c.text[0])\n",
        path);
  }
};

// The seven fields come in a fixed order as "Name: value". The track keeps its "2/9" form and the
// genre is shown by name.
TEST_F(TagsCliTest, TagsPrintsSevenFieldsInSlotOrder) {
  ToolResult r = RunSyncTool({"tags", FixturePath("tags_v23_full.mp3")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Track: 2/9\nTitle: Old Title\nArtist: Old Artist\nAlbum: Old Album\nYear: 1987\n"
            "Genre: Metal\nComment: alter Kommentar\n");
}

TEST_F(TagsCliTest, TagsPrintsLatin1TextsAsUtf8) {
  // Each Latin-1 byte is printed as its two-byte UTF-8 form: 0xE9 as C3 A9, 0xC4 as C3 84, and
  // 0xFF as C3 BF.
  std::string p = Put("l1.mp3", Tag(3, TextFrame(3, "TIT2", "Caf\xE9 \xC4") + TextFrame(3, "TPE1", "\xFF")) + FakeAudio());
  ToolResult r = RunSyncTool({"tags", p});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Title: Caf\xC3\xA9 \xC3\x84\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Artist: \xC3\xBF\n"), std::string::npos) << r.out;
}

TEST_F(TagsCliTest, TagsRefusesWhatTheLibraryCannotOpen) {
  // A missing file is reported with the system's reason text after its path.
  ToolResult r = RunSyncTool({"tags", (dir / "missing.mp3").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "MP3 file open Error !!!\n  " + (dir / "missing.mp3").string() + ": No such file or directory\n");
  // A tag the library reads, but no audio behind it.
  const std::string tagOnly = Put("tag-only.mp3", Tag(3, TextFrame(3, "TIT2", "x")));
  // A tag with nothing after it is refused as no MP3 file, and nothing is printed on stdout.
  r = RunSyncTool({"tags", tagOnly});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Not MP3 File !!!\n  " + tagOnly + ": no MPEG audio frame found\n");
  EXPECT_EQ(r.out, "");
  // No file, or two files, is a usage error with status 2.
  EXPECT_EQ(RunSyncTool({"tags"}).status, 2);
  EXPECT_EQ(RunSyncTool({"tags", "a.mp3", "b.mp3"}).status, 2);
}

TEST_F(TagsCliTest, SetTagsWritesWhatMutagenReadsAndKeepsAudioAndPicture) {
  // The test is skipped rather than failed where either program is missing.
  if (!HaveMutagen() || !HaveProgram("mpg123")) GTEST_SKIP() << "needs mutagen and mpg123";
  const std::string apicScript =
      "import sys, hashlib, mutagen.id3\n"
      "t = mutagen.id3.ID3(sys.argv[1])\n"
      "a = t.getall('APIC')[0]\n"
      "print(a.mime, a.type, len(a.data), hashlib.sha1(a.data).hexdigest())\n";
  for (const char* fixture : {"tags_v23_full.mp3", "tags_v24_tpe1_first.mp3", "tagged_v1.mp3", "stereo_44k.mp3"}) {
    SCOPED_TRACE(fixture);
    std::string p = Copy(fixture);
    // Fixtures whose names start with tags_ are the ones expected to carry a picture; rfind from
    // position 0 tests that prefix.
    const bool hasPicture = std::string(fixture).rfind("tags_", 0) == 0;
    // Audio and picture are captured before the edit so both can be compared after it.
    const std::string pcm = Pcm(p);
    const std::string picture = hasPicture ? Python(apicScript, p) : "";
    ToolResult r = RunSyncTool({"set-tags", p, "--track", "5", "--title", "New Title", "--artist", "New Artist",
                                "--album", "New Album", "--year", "2021", "--genre", "113", "--comment", "Fine"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string frames = MutagenFrames(p);
    // The year frame depends on the version the file ends up with: TDRC for v2.4, TYER for v2.3.
    const bool v24 = frames.rfind("version 4", 0) == 0;
    EXPECT_NE(frames.find("TRCK=5\n"), std::string::npos) << frames;
    EXPECT_NE(frames.find("TIT2=New Title\n"), std::string::npos) << frames;
    EXPECT_NE(frames.find("TPE1=New Artist\n"), std::string::npos) << frames;
    EXPECT_NE(frames.find("TALB=New Album\n"), std::string::npos) << frames;
    EXPECT_NE(frames.find(v24 ? "TDRC=2021\n" : "TYER=2021\n"), std::string::npos) << frames;
    // Genre 113 is given as a number and is written with its name from the genre list.
    EXPECT_NE(frames.find("TCON=(113)Tango\n"), std::string::npos) << frames;
    // Only the comment's text is checked, since its language and description come from whatever
    // comment the fixture had.
    EXPECT_NE(frames.find("/Fine\n"), std::string::npos) << frames;
    EXPECT_EQ(Pcm(p), pcm);
    if (hasPicture) {
      EXPECT_EQ(Python(apicScript, p), picture);
    }
    // The editor's own reading sees what was written.
    ToolResult t = RunSyncTool({"tags", p});
    // The tool's own reading gives the track as plain "5" and the genre by name alone.
    EXPECT_EQ(t.out, "Track: 5\nTitle: New Title\nArtist: New Artist\nAlbum: New Album\nYear: 2021\nGenre: Tango\n"
                     "Comment: Fine\n");
  }
}

// Only the comment is given. The deu comment with an empty description takes the new text, while
// the described English comment, the title, the raw "(9)" genre and the TXXX mood frame stay as
// they were.
TEST_F(TagsCliTest, SetTagsKeepsTheCommentsLanguageAndOtherFrames) {
  if (!HaveMutagen()) GTEST_SKIP() << "needs mutagen";
  std::string p = Copy("tags_v23_full.mp3");
  ASSERT_EQ(RunSyncTool({"set-tags", p, "--comment", "neu"}).status, 0);
  std::string frames = MutagenFrames(p);
  EXPECT_NE(frames.find("COMM=deu//neu\n"), std::string::npos) << frames;
  EXPECT_NE(frames.find("COMM=eng/note/described\n"), std::string::npos) << frames;
  EXPECT_NE(frames.find("TIT2=Old Title\n"), std::string::npos) << frames;
  EXPECT_NE(frames.find("TCON=(9)\n"), std::string::npos) << frames;  // the file's genre, as it was
  EXPECT_EQ(Python("import sys, mutagen.id3\nprint(mutagen.id3.ID3(sys.argv[1])['TXXX:mood'].text[0])\n", p),
            "calm\n");
}

TEST_F(TagsCliTest, SetTagsLeavesUnicodeFieldsItDoesNotChange) {
  if (!HaveMutagen()) GTEST_SKIP() << "needs mutagen";
  std::string p = Copy("stereo_44k.mp3");
  // mutagen writes a v2.4 tag with a UTF-16 title, a two-value UTF-8 artist, and a UTF-16 comment
  // in language kor.
  Python("import sys\n"
         "from mutagen.id3 import ID3, TIT2, TPE1, COMM\n"
         "t = ID3()\n"
         "t.add(TIT2(encoding=1, text='\\ud55c\\uad6d\\uc5b4 \\ub178\\ub798'))\n"
         "t.add(TPE1(encoding=3, text=['Kim', 'Lee']))\n"
         "t.add(COMM(encoding=1, lang='kor', desc='', text='\\uc88b\\uc544\\uc694'))\n"
         "t.save(sys.argv[1], v2_version=4)\n",
         p);
  // Only the year is given. The other frames must read back identical, with the artist still as
  // two values.
  ASSERT_EQ(RunSyncTool({"set-tags", p, "--year", "2020"}).status, 0);
  EXPECT_EQ(Python("import sys, mutagen.id3\n"
                   "t = mutagen.id3.ID3(sys.argv[1])\n"
                   "print(t['TIT2'].text[0] == '\\ud55c\\uad6d\\uc5b4 \\ub178\\ub798', t['TPE1'].text,\n"
                   "      t.getall('COMM')[0].text[0] == '\\uc88b\\uc544\\uc694', t['TDRC'].text[0])\n",
                   p),
            "True ['Kim', 'Lee'] True 2020\n");
}

TEST_F(TagsCliTest, SetTagsKeepsA200KilobytePictureByteForByte) {
  if (!HaveMutagen()) GTEST_SKIP() << "needs mutagen";
  std::string p = Copy("stereo_44k.mp3");
  // random.seed(3) makes the 200 KiB picture the same on each run. The tag is saved as v2.3, so
  // frame sizes are plain big-endian.
  const std::string make =
      "import sys, random\n"
      "from mutagen.id3 import ID3, APIC, TIT2\n"
      "random.seed(3)\n"
      "t = ID3()\n"
      "t.add(TIT2(encoding=0, text='Big'))\n"
      "t.add(APIC(encoding=0, mime='image/jpeg', type=3, desc='cover', data=random.randbytes(200 * 1024)))\n"
      "t.save(sys.argv[1], v2_version=3)\n";
  Python(make, p);
  const std::string before = Get(p);
  const std::size_t apicAt = before.find("APIC");
  ASSERT_NE(apicAt, std::string::npos);
  // The frame length is the 10-byte header plus the size read from bytes 5 to 7 of the frame; the
  // top size byte is not read, which holds for bodies under 16 MiB. A 204,800-byte picture plus
  // its mime, type and description comes to a little over 200 KiB.
  const std::size_t apicBytes = 10 + ((std::size_t{static_cast<unsigned char>(before[apicAt + 5])} << 16) |
                                      (std::size_t{static_cast<unsigned char>(before[apicAt + 6])} << 8) |
                                      static_cast<unsigned char>(before[apicAt + 7]));
  ASSERT_GT(apicBytes, 200u * 1024);
  const std::string apic = before.substr(apicAt, apicBytes);

  ASSERT_EQ(RunSyncTool({"set-tags", p, "--title", "Small"}).status, 0);
  const std::string after = Get(p);
  // The whole APIC frame, header included, must appear unchanged in the rewritten file.
  EXPECT_NE(after.find(apic), std::string::npos);
  EXPECT_EQ(Python("import sys, mutagen.id3\nt = mutagen.id3.ID3(sys.argv[1])\n"
                   "print(t['TIT2'].text[0], len(t.getall('APIC')[0].data))\n",
                   p),
            "Small 204800\n");
  // The audio after the tag is the same bytes.
  auto b = [&](int i) { return std::size_t{static_cast<unsigned char>(before[i])}; };
  // The old audio starts at 10 header bytes plus the syncsafe tag size in bytes 6 to 9. After the
  // edit, the file's last (old size − oldEnd) bytes must equal that audio.
  const std::size_t oldEnd = 10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9));
  EXPECT_EQ(after.substr(after.size() - (before.size() - oldEnd)), before.substr(oldEnd));
}

TEST_F(TagsCliTest, SetTagsKeepsTheLeadingSyncFrame) {
  // A SyncMP3 tag: the lyrics block in a TXXX frame with flag bytes 0x20 0x00, then padding.
  std::string block = std::string("SO\x87\xD6\x12\0", 6) + std::string(2000, 'L');
  const std::string txxx = Frame(3, "TXXX", std::string(1, '\0') + block, 0x20, 0x00);
  const std::string audio = Get(FixturePath("stereo_44k.mp3"));
  std::string p = Put("sync.mp3", Tag(3, txxx, 10) + audio);
  ASSERT_EQ(RunSyncTool({"set-tags", p, "--title", "Lyrics"}).status, 0);
  const std::string after = Get(p);
  std::string cleared = txxx;
  // Byte 8 of the frame is its first flag byte, after 4 id bytes and 4 size bytes. After set-tags
  // it must read 0, and the frame must still sit first, at offset 10.
  cleared[8] = '\0';
  EXPECT_EQ(after.substr(10, cleared.size()), cleared);
  EXPECT_EQ(after.substr(after.size() - audio.size()), audio);
  ToolResult t = RunSyncTool({"tags", p});
  EXPECT_NE(t.out.find("Title: Lyrics\n"), std::string::npos);
  // Where mutagen is present, it must still parse the tag; Python fails the test on a nonzero
  // exit.
  if (HaveMutagen()) Python("import sys, mutagen.id3\nmutagen.id3.ID3(sys.argv[1])\n", p);
}

TEST_F(TagsCliTest, SetTagsOnEmbeddedLyricsKeepsThemExtractable) {
  // Stored-form lyrics of about 20 KB: a block far beyond the writer's 10,240-byte buffers.
  std::string lyrics;
  // 400 entries of about 60 bytes each, tag line and text line together, give the roughly 20 KB of
  // stored text.
  for (int i = 0; i < 400; ++i) {
    char tag[16];
    // The tag's four two-digit fields are 0, i/60, i%60 and i%100, so entry 125 gives 00020525.
    std::snprintf(tag, sizeof tag, "%02d%02d%02d%02d", 0, i / 60, i % 60, i % 100);
    lyrics += std::string("\xA2\xE2") + tag + "\xA2\xD0\r\n";
    lyrics += "Line " + std::to_string(i) + " of the song, sung slowly and clearly\r\n";
  }
  const std::string snc = Put("words.snc", lyrics);
  for (const char* fixture : {"tags_v23_full.mp3", "stereo_44k.mp3"}) {
    SCOPED_TRACE(fixture);
    // Both fixtures embed into the same sync.mp3, hence --force on the second pass.
    const std::string song = (dir / "sync.mp3").string();
    ToolResult e = RunSyncTool({"embed", FixturePath(fixture), snc, "-o", song, "--force"});
    ASSERT_EQ(e.status, 0) << e.err;
    ToolResult before = RunSyncTool({"extract", song});
    ASSERT_EQ(before.status, 0) << before.err;
    ASSERT_FALSE(before.out.empty());
    // The embedded file's bytes are kept to compare the TXXX frame after set-tags.
    const std::string embedded = Get(song);

    ToolResult r = RunSyncTool({"set-tags", song, "--title", "With Words", "--genre", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string after = Get(song);
    // The leading TXXX frame stays first with its body; its flag bytes become 0x00 0x00.
    EXPECT_EQ(after.substr(10, 8), embedded.substr(10, 8));
    EXPECT_EQ(after.substr(18, 2), std::string(2, '\0'));
    auto b = [&](int i) { return std::size_t{static_cast<unsigned char>(embedded[i])}; };
    // This is the plain big-endian v2.3 frame size. It must exceed 10,240, so the body is longer
    // than the writer's buffers.
    const std::size_t txxxBytes = (b(14) << 24) | (b(15) << 16) | (b(16) << 8) | b(17);
    ASSERT_GT(txxxBytes, 10240u);
    EXPECT_EQ(after.substr(20, txxxBytes), embedded.substr(20, txxxBytes));

    ToolResult extracted = RunSyncTool({"extract", song});
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(extracted.out, before.out);
    ToolResult t = RunSyncTool({"tags", song});
    // The tool's own reading shows the new title and Jazz, the genre for the number 8.
    EXPECT_NE(t.out.find("Title: With Words\nArtist: "), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("Genre: Jazz\n"), std::string::npos) << t.out;
    if (HaveMutagen()) {
      EXPECT_EQ(Python("import sys, mutagen.id3\nprint(mutagen.id3.ID3(sys.argv[1])['TIT2'].text[0])\n", song),
                "With Words\n");
    }
    if (HaveProgram("mpg123")) {
      // The decoded audio must match the original fixture, not just the embedded file.
      EXPECT_EQ(Pcm(song), Pcm(FixturePath(fixture)));
    }
  }
}

// The genre is written only when given: a number or a name of the list as "(17)Rock", any other
// text as it is; without --genre the file's genre frame stays byte for byte, and a file without one
// gets none.
TEST_F(TagsCliTest, SetTagsWritesTheGenreOnlyWhenGiven) {
  // Each case starts from a fresh g.mp3 and sets the title, so the tag is rewritten even where no
  // genre is given.
  struct Case {
    const char* name;
    std::string tag;
    std::vector<std::string> options;
    std::string expect;  // the TCON frame afterwards, "" for none
  } cases[] = {
      {"NumberedGenreKept", Tag(3, TextFrame(3, "TCON", "(17)")), {}, TextFrame(3, "TCON", "(17)")},
      {"FreeTextKept", Tag(3, TextFrame(3, "TCON", "K-Pop")), {}, TextFrame(3, "TCON", "K-Pop")},
      {"NoGenreGetsNone", Tag(3, TextFrame(3, "TIT2", "x")), {}, ""},
      {"GivenNumber", Tag(3, TextFrame(3, "TCON", "K-Pop")), {"--genre", "67"}, TextFrame(3, "TCON", "(67)Psychadelic")},
      {"GivenName", Tag(3, TextFrame(3, "TIT2", "x")), {"--genre", "rock"}, TextFrame(3, "TCON", "(17)Rock")},
      {"GivenFreeText", Tag(3, TextFrame(3, "TCON", "(17)")), {"--genre", "Pop/Trip-Hop"}, TextFrame(3, "TCON", "Pop/Trip-Hop")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string p = Put("g.mp3", c.tag + FakeAudio());
    std::vector<std::string> args = {"set-tags", p, "--title", "T"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ToolResult r = RunSyncTool(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // With no frame expected, "TCON" may not appear anywhere in the file.
    if (c.expect.empty())
      EXPECT_EQ(Get(p).find("TCON"), std::string::npos);
    else
      EXPECT_NE(Get(p).find(c.expect), std::string::npos);
  }
}

// The UTF-8 "Café" fits ISO-8859-1, so the frame holds the single byte 0xE9 for é.
TEST_F(TagsCliTest, SetTagsStoresUtf8ArgumentsAsLatin1WhenTheyCanBe) {
  std::string p = Put("u.mp3", FakeAudio());
  ASSERT_EQ(RunSyncTool({"set-tags", p, "--title", "Caf\xC3\xA9"}).status, 0);
  EXPECT_NE(Get(p).find(TextFrame(3, "TIT2", "Caf\xE9")), std::string::npos);
  const std::string before = Get(p);
  // An argument that is not UTF-8 is a usage error with status 2, and the file keeps its bytes.
  ToolResult r = RunSyncTool({"set-tags", p, "--artist", "caf\xE9"});  // ISO-8859-1 bytes, not UTF-8
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--artist is not UTF-8 text"), std::string::npos) << r.err;
  EXPECT_EQ(Get(p), before);
}

TEST_F(TagsCliTest, SetTagsUsageErrorsTouchNothing) {
  const std::string bytes = Tag(3, TextFrame(3, "TIT2", "x")) + FakeAudio();
  std::string p = Put("s.mp3", bytes);
  // The calls are: no file, genres 126, -1 and +200, a --title with no value, an unknown option,
  // and a second path.
  const std::vector<std::vector<std::string>> calls = {
      {"set-tags"},
      {"set-tags", p, "--genre", "126"},
      {"set-tags", p, "--genre", "-1"},
      {"set-tags", p, "--genre", "+200"},
      {"set-tags", p, "--title"},
      {"set-tags", p, "--colour", "red"},
      {"set-tags", p, p},
  };
  for (const auto& args : calls) {
    ToolResult r = RunSyncTool(args);
    EXPECT_EQ(r.status, 2) << args.size() << " " << args.back();
    EXPECT_EQ(Get(p), bytes);
  }
  // 125 is the largest genre number tried that is accepted, and it is stored as "(125)Dance Hall".
  EXPECT_EQ(RunSyncTool({"set-tags", p, "--genre", "125"}).status, 0);
  EXPECT_NE(Get(p).find(TextFrame(3, "TCON", "(125)Dance Hall")), std::string::npos);
}

// --year takes a year or a date (time) as an ID3v2.4 recording time has them; any other text is
// refused with the reason, the file untouched, in MP3 and FLAC alike.
TEST_F(TagsCliTest, SetTagsTakesOnlyAYearOrADate) {
  const std::string bytes = Tag(3, TextFrame(3, "TIT2", "x")) + FakeAudio();
  // Three refused values: UTF-8 text of letters, month 13, and free text. Each gives status 1, not
  // a usage error.
  for (const char* bad : {"\xC3\xBCn\xC3\xAF" "code \xC3\xA1lbum \xEC\x95\xA8\xEB\xB2\x94", "2001-13-01", "Spring 99"}) {
    SCOPED_TRACE(bad);
    std::string p = Put("y.mp3", bytes);
    ToolResult r = RunSyncTool({"set-tags", p, "--year", bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Year Error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("is no year or date"), std::string::npos) << r.err;
    EXPECT_EQ(Get(p), bytes);
  }
  std::string p = Put("y.mp3", bytes);
  // A date with a time is taken, and tags prints at least its date part.
  ToolResult r = RunSyncTool({"set-tags", p, "--year", "2001-05-06T10:20"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(RunSyncTool({"tags", p}).out.find("Year: 2001-05-06"), std::string::npos);
}

TEST_F(TagsCliTest, SetTagsOnBadInputReportsAndLosesNothing) {
  const std::string audio = FakeAudio(3);
  // Cut to 300 bytes, the tag's size field still counts its full padded length, far more than the
  // file holds.
  std::string truncated = Tag(3, TextFrame(3, "TIT2", "x"), 100000).substr(0, 300);
  std::string pastTheTag = Tag(3, TextFrame(3, "TIT2", "x") + TextFrame(3, "TPE1", "y"));
  // One byte in the TPE1 frame's header is overwritten with 90, so the frame claims more bytes
  // than the tag has.
  pastTheTag[10 + 11 + 7] = 90;
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    std::string err;
  } cases[] = {
      // A tag that claims more than the file holds leaves no audio after it.
      {"TruncatedTag", truncated + audio, 1, "Not MP3 File !!!\n  BAD: no MPEG audio frame found\n"},
      {"FrameReachingPastTheTag", pastTheTag + audio, 1,
       "ID3 Tag Write Error !!!\n  the ID3v2 tag is damaged: the TPE1 frame at byte 22 reaches past the tag's end\n"},
      {"FrameWithoutV23Form", Tag(2, std::string("CRM\0\0\4abcd", 10)) + audio, 1,
       "ID3 Tag Write Error !!!\n  the ID3v2.2 CRM frame at byte 10 has no ID3v2.3 form, and would be lost\n"},
      {"NotASong", "just words, no song\n", 1, "Not MP3 File !!!\n  BAD: no MPEG audio frame found\n"},
      {"EmptyFile", "", 1, "Not MP3 File !!!\n  BAD: no MPEG audio frame found\n"},
      {"TagOnly", Tag(3, TextFrame(3, "TIT2", "x")), 1, "Not MP3 File !!!\n  BAD: no MPEG audio frame found\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string p = Put("bad.mp3", c.bytes);
    ToolResult r = RunSyncTool({"set-tags", p, "--title", "T"});
    EXPECT_EQ(r.status, c.status);
    std::string err = c.err;
    if (auto at = err.find("BAD"); at != std::string::npos) err.replace(at, 3, p);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(Get(p), c.bytes);
    // Only bad.mp3 may be in the folder afterwards, so a refused rewrite leaves no temporary file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }

  // A missing file is reported with the system's reason and is not created.
  ToolResult missing = RunSyncTool({"set-tags", (dir / "none.mp3").string(), "--title", "T"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "MP3 file open Error !!!\n  " + (dir / "none.mp3").string() + ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir / "none.mp3"));
}

// The refusal comes from the file's mode, so it holds for root too, although root could write the
// file anyway. The mode bits must stay 0444.
TEST_F(TagsCliTest, SetTagsRefusesReadOnlyFileEvenForRoot) {
  const std::string bytes = Tag(3, TextFrame(3, "TIT2", "x")) + FakeAudio();
  std::string p = Put("ro.mp3", bytes);
  ::chmod(p.c_str(), 0444);
  ToolResult r = RunSyncTool({"set-tags", p, "--title", "T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "MP3 file Read-Only Error !!!\n  '" + p + "' is read-only\n");
  EXPECT_EQ(Get(p), bytes);
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(TagsCliTest, SetTagsOnUntaggedAndId3v1OnlyFiles) {
  const std::string audio = FakeAudio(3);
  // A 128-byte ID3v1 tag: TAG, a 30-byte title field, 94 zero bytes for the other text fields and
  // the year, and genre byte 0x11, which tags reports as Rock.
  const std::string v1 = "TAG" + std::string("V1 Title") + std::string(22, '\0') + std::string(94, '\0') + "\x11";
  ASSERT_EQ(v1.size(), 128u);
  std::string p = Put("v1.mp3", audio + v1);
  ASSERT_EQ(RunSyncTool({"set-tags", p, "--artist", "A"}).status, 0);
  const std::string after = Get(p);
  // The new tag in front holds only the field given; the ID3v1 tag gets it too, and the rest of it
  // (its title, its genre) stays.
  std::string v1After = v1;
  // Offset 33 is the first byte of the artist field, after TAG and the 30-byte title.
  v1After[33] = 'A';
  EXPECT_EQ(after.substr(after.size() - audio.size() - v1.size()), audio + v1After);
  // The new front tag holds just the TPE1 frame; nothing from the ID3v1 tag is copied into it.
  EXPECT_EQ(after.substr(0, after.size() - audio.size() - v1.size()), Tag(3, TextFrame(3, "TPE1", "A")));
  ToolResult t = RunSyncTool({"tags", p});
  // tags joins both tags: title and genre from ID3v1, artist from the new tag, and empty values
  // for the rest.
  EXPECT_EQ(t.out, "Track: \nTitle: V1 Title\nArtist: A\nAlbum: \nYear: \nGenre: Rock\nComment: \n");

  // A file without any tag gets a tag of the given fields alone.
  p = Put("plain.mp3", audio);
  ASSERT_EQ(RunSyncTool({"set-tags", p, "--title", "T"}).status, 0);
  EXPECT_EQ(Get(p), Tag(3, TextFrame(3, "TIT2", "T")) + audio);
  // Nothing given: nothing changes.
  ASSERT_EQ(RunSyncTool({"set-tags", p}).status, 0);
  EXPECT_EQ(Get(p), Tag(3, TextFrame(3, "TIT2", "T")) + audio);
}

TEST_F(TagsCliTest, SetTagsHandlesA2MegabyteTag) {
  // The fixed seed gives the same 2 MiB of random body bytes on each run.
  std::mt19937 rng(11);
  std::string body(2 * 1024 * 1024, '\0');
  for (auto& c : body) c = static_cast<char>(rng());
  // The PRIV body is the owner "big", a zero byte, then the random data.
  const std::string priv = Frame(3, "PRIV", "big" + std::string(1, '\0') + body);
  const std::string audio = FakeAudio(3);
  std::string p = Put("huge.mp3", Tag(3, TextFrame(3, "TIT2", "x") + priv, 1000) + audio);
  ToolResult r = RunSyncTool({"set-tags", p, "--title", "Huge"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string after = Get(p);
  // The new TIT2 frame is followed at once by the unchanged PRIV frame, so frame order is kept and
  // no padding comes between them.
  EXPECT_EQ(after.substr(10 + TextFrame(3, "TIT2", "Huge").size(), priv.size()), priv);
  EXPECT_EQ(after.substr(after.size() - audio.size()), audio);
}

}  // namespace

namespace {

// An edited year reads as written in mutagen, ffprobe and this program's own reader, whatever
// year frames the file had: v2.3 TYER beside TDAT, a v2.4 recording time, none.
TEST_F(TagsCliTest, AnEditedYearReadsInEveryReader) {
  // Each of the three readers must show 2005, whatever year frames the file started with.
  if (!HaveMutagen() || !HaveProgram("ffprobe")) GTEST_SKIP() << "needs mutagen and ffprobe";
  struct Case {
    const char* name;
    std::string tag;
  } cases[] = {
      {"v2.3 year and date", Tag(3, TextFrame(3, "TYER", "1999") + TextFrame(3, "TDAT", "0305"))},
      {"v2.4 recording time", Tag(4, TextFrame(4, "TDRC", "1999-05-03T10:20"))},
      {"no year", Tag(3, TextFrame(3, "TIT2", "x"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string p = Put("y.mp3", c.tag + Get(FixturePath("stereo_44k.mp3")));
    ToolResult r = RunSyncTool({"set-tags", p, "--year", "2005"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(RunSyncTool({"tags", p}).out.find("Year: 2005\n"), std::string::npos);
    // mutagen loads with its default upgrade to v2.4, so the year is read from TDRC. Its first
    // four characters must be 2005.
    EXPECT_EQ(Python("import sys, mutagen.id3\nprint(str(mutagen.id3.ID3(sys.argv[1])['TDRC'])[:4])\n", p), "2005\n");
    // ffprobe prints only the value of the date tag, without its key or a section wrapper.
    ToolResult probe = RunProgram("ffprobe", {"-v", "error", "-show_entries", "format_tags=date", "-of", "default=nw=1:nk=1", p});
    EXPECT_EQ(probe.out.substr(0, 4), "2005") << probe.out << probe.err;
  }
}

}  // namespace

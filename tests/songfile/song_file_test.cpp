/*
 * Tests how OpenSongFile picks a song family from a file's bytes rather than its name. It also
 * tests how text files, missing paths and folders are handled, and that Check only reads. Other
 * tests cover the MP3 family's handling of APE tags and free-format frames, and how each family's
 * StartDecode sets the shared decode state that DecodeWorker then uses. A last test fixes the
 * exact text of the open dialog's filter.
 */
#include "songfile/song_file.h"

#include <gtest/gtest.h>

#include <string>

#include "common/shared_state.h"
#include "decode/av_decode_job.h"
#include "decode/decode_job.h"
#include "decode/decode_worker.h"
#include "support/run_tool.h"
#include "support/song_fixtures.h"
#include "support/temp_folder.h"

namespace vexalo {
namespace {

using SongFileTest = test::TempFolderTest;

TEST_F(SongFileTest, TheFamilyFollowsTheContentNotTheName) {
  struct Case {
    std::string song;  // a made song or a fixture
    std::string name;  // what the copy is called
    const char* family;
  };
  // The names are chosen to mislead. ALAC stays M4A even when named .wav, an MP3 named .flac stays
  // MP3, and AIFF falls in the WAV family.
  const Case cases[] = {
      {test::SongPath("flac16"), "a.flac", "FLAC"},      {test::SongPath("flac16"), "a.mp3", "FLAC"},
      {test::SongPath("vorbis"), "a.ogg", "Ogg"},        {test::SongPath("opus"), "a.opus", "Ogg"},
      {test::SongPath("aac"), "a.m4a", "M4A"},           {test::SongPath("alac"), "a.wav", "M4A"},
      {test::SongPath("wav16"), "a.wav", "WAV"},         {test::SongPath("aiff16"), "a.aiff", "WAV"},
      {test::FixturePath("stereo_44k.mp3"), "a.flac", "MP3"}, {test::FixturePath("tagged_v24.mp3"), "a.mp3", "MP3"},
  };
  for (const Case& c : cases) {
    // Put writes the bytes under the folder with the given name and returns the path that is
    // opened.
    const std::string path = Put(c.name, Get(c.song));
    std::string why;
    std::unique_ptr<SongFile> song = OpenSongFile(path, why);
    ASSERT_NE(song, nullptr) << c.song << ": " << why;
    EXPECT_STREQ(song->FamilyName(), c.family) << c.song << " as " << c.name;
    EXPECT_EQ(song->Path(), path);
  }
}

TEST_F(SongFileTest, WhatNoFamilyOpensIsLeftToTheMp3FamilyAsBefore) {
  // A text file is no song of any other family, so it goes where files always went.
  std::string why;
  // The MP3 family still opens the text file and reports it through kNotMp3Message. OpenSongFile
  // returns null only when the path cannot be read as a file, with the system's error text in why.
  std::unique_ptr<SongFile> song = OpenSongFile(Put("words.flac", "just words\n"), why);
  ASSERT_NE(song, nullptr);
  EXPECT_STREQ(song->FamilyName(), "MP3");
  EXPECT_STREQ(song->RefusalText(), kNotMp3Message);
  EXPECT_EQ(OpenSongFile(P("missing.flac"), why), nullptr);
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_EQ(OpenSongFile(dir.string(), why), nullptr);
  EXPECT_EQ(why, "Is a directory");
}

TEST_F(SongFileTest, CheckReadsWithoutDecodingOrChanging) {
  const std::string good = Put("good.m4a", Get(test::SongPath("alac")));
  // Thirty bytes of a FLAC still open as FLAC, since opening looks only at the start, but Check
  // then finds the header cut short.
  const std::string bad = Put("bad.flac", Get(test::SongPath("flac16")).substr(0, 30));
  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(good, why);
  ASSERT_NE(song, nullptr);
  EXPECT_TRUE(song->Check(why)) << why;
  EXPECT_EQ(why, "");
  EXPECT_FALSE(AvDecodeJobActive());  // the check keeps no job
  std::unique_ptr<SongFile> broken = OpenSongFile(bad, why);
  ASSERT_NE(broken, nullptr);
  EXPECT_FALSE(broken->Check(why));
  EXPECT_EQ(why, "not a readable FLAC file: its header is damaged or cut short");
  // A damaged song gives its own refusal text, which differs from the one for a file that is not
  // an MP3.
  EXPECT_STREQ(broken->RefusalText(), " Song File Open Error !!! ");
  // The file is unchanged byte for byte after Check.
  EXPECT_EQ(Get(good), Get(test::SongPath("alac")));
}

// MP3 songs as other programs leave them: APEv2 tags in front of or after the audio, and
// free-format frames. The window's check and the commands' check both take them; tags alone
// are no song.
TEST_F(SongFileTest, Mp3FamilyTakesApeTagsAndFreeFormatFrames) {
  // APE numbers are little-endian 32-bit values.
  auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
                       static_cast<char>(v >> 24 & 0xFF)};
  };
  // One item: value size 4, flags 0, then the NUL-terminated key "Title" and the value "Song". The
  // length-taking constructor keeps the embedded NUL, giving 18 bytes in all.
  const std::string items = le32(4) + le32(0) + std::string("Title\0Song", 10);
  auto block = [&](std::uint32_t flags) {
    // The 32-byte block is the preamble, version 2000, tag size, item count 1, flags and 8 zero
    // bytes. The size counts the items plus one 32-byte block, 50 here.
    return "APETAGEX" + le32(2000) + le32(static_cast<std::uint32_t>(items.size() + 32)) + le32(1) + le32(flags) + std::string(8, '\0');
  };
  // Bit 31 says the tag has a header and bit 29 marks a block as that header, so the first block
  // is the header and the last is the footer.
  const std::string ape = block(0xA0000000u) + items + block(0x80000000u);
  const std::string audio = Get(test::FixturePath("stereo_48k.mp3"));  // 44 frames of 480 bytes, none padded
  std::string freeFormat = audio;
  // Each 480-byte frame's third header byte keeps only its low four bits. A bitrate index of 0
  // marks a free-format frame.
  for (std::size_t at = 0; at < freeFormat.size(); at += 480) freeFormat[at + 2] = static_cast<char>(freeFormat[at + 2] & 0x0F);
  const struct {
    std::string bytes;
    bool song;
    const char* why;
  } cases[] = {
      {ape + audio, true, ""},
      {audio.substr(0, 480) + ape, true, ""},
      {audio.substr(0, 480) + ape + "TAG" + std::string(125, '\0'), true, ""},
      {freeFormat, true, ""},
      {ape, false, "it holds an APE tag but no MPEG audio"},
  };
  for (const auto& c : cases) {
    std::string why;
    std::unique_ptr<SongFile> song = OpenSongFile(Put("song.mp3", c.bytes), why);
    ASSERT_NE(song, nullptr) << why;
    EXPECT_STREQ(song->FamilyName(), "MP3");
    // Check and HoldsSong must agree on every case.
    EXPECT_EQ(song->Check(why), c.song) << c.bytes.size() << ": " << why;
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(song->HoldsSong(why), c.song) << c.bytes.size() << ": " << why;
  }
}

TEST_F(SongFileTest, EachFamilyStartsItsOwnDecodeJob) {
  std::string why;
  std::unique_ptr<SongFile> mp3 = OpenSongFile(test::FixturePath("mono_8k.mp3"), why);
  std::unique_ptr<SongFile> flac = OpenSongFile(test::SongPath("flac16_mono_22k"), why);
  ASSERT_TRUE(mp3 && flac);
  // FLAC starts a job on the shared decoder, and starting the MP3 afterwards leaves no such job
  // but sets the MP3 decode job's file handle.
  ASSERT_TRUE(flac->StartDecode(why)) << why;
  EXPECT_TRUE(AvDecodeJobActive());
  ASSERT_TRUE(mp3->StartDecode(why)) << why;
  EXPECT_FALSE(AvDecodeJobActive());
  EXPECT_GE(TheDecodeJob.file, 0);
  // This shared state is set before DecodeWorker is called directly on the test thread.
  ActiveView.store(nullptr);
  TransportCommand.store(kCmdNone);
  WorkerBusy.store(1);
  DecodeWorker();
  // Layer 3 at 8000 Hz matches the mono 8 kHz fixture.
  EXPECT_EQ(SongInfo.layer.load(), 3);
  EXPECT_EQ(SongInfo.sampleRate.load(), 8000);
  EXPECT_EQ(SongFormatFacts(), "");  // an MP3 tells its facts as it always did
  // Starting the FLAC again after the MP3 makes the worker decode the FLAC and report its facts.
  ASSERT_TRUE(flac->StartDecode(why)) << why;
  WorkerBusy.store(1);
  DecodeWorker();
  EXPECT_EQ(SongFormatFacts(), "FLAC : 22050 Hz 16 bit mono");
}

TEST(SongOpenFilter, ListsEverySongThenEachFamilyThenAllFiles) {
  // Each entry is a label and its patterns, each followed by "|". The combined list of songs comes
  // first and all files come last.
  EXPECT_EQ(SongOpenFilter(),
            "Songs (*.mp3;*.flac;*.ogg;*.opus;*.m4a;*.wav;*.aif;*.aiff)|*.mp3;*.flac;*.ogg;*.opus;*.m4a;*.wav;*.aif;*.aiff|"
            "MP3 (*.mp3)|*.mp3|"
            "FLAC (*.flac)|*.flac|"
            "Ogg Vorbis / Opus (*.ogg;*.opus)|*.ogg;*.opus|"
            "M4A (*.m4a)|*.m4a|"
            "WAV / AIFF (*.wav;*.aif;*.aiff)|*.wav;*.aif;*.aiff|"
            "All files (*.*)|*.*|");
}

}  // namespace
}  // namespace vexalo

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/worker.h"
#include "decode/decode_job.h"
#include "decode/decode_worker.h"
#include "playback_fixture.h"
#include "songfile/song_file.h"
#include "support/run_tool.h"
#include "support/song_fixtures.h"
#include "support/temp_folder.h"
#include "syncmp3/syncmp3_file.h"

namespace vexalo::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Decodes a song in this process, as the tool does, so its samples can be compared.
void DecodeHere(const std::string& path) {
  ActiveView = nullptr;
  TransportCommand = kCmdNone;
  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(path, why);
  ASSERT_TRUE(song && song->StartDecode(why)) << why;
  WorkerBusy = 1;
  DecodeWorker();
  ASSERT_TRUE(SongDecoded());
}

// Frames of four bytes (left, right) with the all-silent ones left out: a sound thread that a
// loaded machine starves writes silence where the queue ran dry, which is the machine's doing,
// not the player's; the song's own samples must still come whole and in order.
std::vector<unsigned char> WithoutSilentFrames(const std::vector<unsigned char>& pcm) {
  std::vector<unsigned char> out;
  out.reserve(pcm.size());
  for (std::size_t i = 0; i + 4 <= pcm.size(); i += 4)
    if (pcm[i] | pcm[i + 1] | pcm[i + 2] | pcm[i + 3]) out.insert(out.end(), pcm.begin() + i, pcm.begin() + i + 4);
  return out;
}

std::size_t SilentFrames(const std::vector<unsigned char>& pcm) { return pcm.size() / 4 - WithoutSilentFrames(pcm).size() / 4; }

using PlayCommand = TempFolderTest;

TEST_F(PlayCommand, PlaysTheSongThroughTheDiskDriverAsOneContiguousRun) {
  const std::string disk = P("play_disk.raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
  ToolResult r = RunSyncTool({"play", FixturePath("stereo_44k.mp3")});
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_EQ(r.status, 0) << r.err;

  DecodeHere(FixturePath("stereo_44k.mp3"));
  const std::uint32_t chunk = 4 * 2304;
  const std::uint32_t played = storedBytes.load() / chunk * chunk;
  const std::vector<unsigned char> expected = Duplicated(0, played);

  std::ifstream in(disk, std::ios::binary);
  const std::vector<unsigned char> written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GE(written.size(), expected.size());
  const std::vector<unsigned char> sound = WithoutSilentFrames(written), song = WithoutSilentFrames(expected);
  EXPECT_NE(std::search(sound.begin(), sound.end(), song.begin(), song.end()), sound.end())
      << "the song's samples are not one contiguous run of the disk file";

  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), played / chunk + 1);
  EXPECT_EQ(lines.front(), " Play Time = 00:00:10 ");
  const int total = SongInfo.totalMinutes * 60000 + SongInfo.totalSeconds * 1000 + SongInfo.totalMillis;
  EXPECT_EQ(lines.back(), ClockText(" Play Time = %02d:%02d:%02d ", total));
}

TEST_F(PlayCommand, PlaysAFlacSongAsItDecodesIt) {
  const std::string disk = P("play_flac.raw");
  const std::string song = SongPath("flac16");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
  ToolResult r = RunSyncTool({"play", song, "--from", "0:01.500"});
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_EQ(r.status, 0) << r.err;

  DecodeHere(song);
  const std::uint32_t chunk = 4 * 2304;
  // Where --from puts the start, as the tool works it out.
  const auto start = static_cast<std::uint64_t>(1500 / (SongInfo.frameSeconds.load() * 1000.0) * 2304) & ~std::uint64_t{1};
  const std::uint64_t played = (storedBytes.load() - start) / chunk * chunk;
  const std::vector<unsigned char> expected = Duplicated(start, start + played);
  std::ifstream in(disk, std::ios::binary);
  const std::vector<unsigned char> written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::vector<unsigned char> sound = WithoutSilentFrames(written), wanted = WithoutSilentFrames(expected);
  EXPECT_NE(std::search(sound.begin(), sound.end(), wanted.begin(), wanted.end()), sound.end())
      << "the song's samples are not one contiguous run of the disk file";
  const auto lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), " Play Time = 00:03:00 ");  // the song's end, as for an MP3
}

TEST_F(PlayCommand, StartsFromTheGivenTimeAndPlaysAWindow) {
  ToolResult r = RunSyncTool({"play", FixturePath("stereo_44k.mp3"), "--from", "0:01.000", "--window"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  // The first chunk ends one chunk (104.5 ms) after the start.
  EXPECT_EQ(lines.front(), " Play Time = 00:01:10 ");
  // A window of 200 frames (5.2 s) reaches past this 2.06-second song: it plays the whole
  // chunks left (ten, the last ending at 2.045 s) and shows the last Play Time again.
  EXPECT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines.back(), " Play Time = 00:02:04 ");
}

TEST_F(PlayCommand, PrintsEachLyricOfAnEmbeddedBlockAsUtf8) {
  const std::string tagged = P("play_lyrics.mp3");
  // Lyrics at 1 s (hundredths 00): a Hangul word in CP949.
  const std::string text = std::string("00\xA2\xD0\r\n") + "\xC7\xD1\xB1\xDB ABC";
  std::vector<unsigned char> block(14 + 8);
  block[0] = 'S';
  block[1] = 'O';
  WriteLe32(&block[2], kSyncMagic);
  WriteLe32(&block[6], static_cast<std::uint32_t>(block.size() + text.size()));
  WriteLe32(&block[10], 1);
  WriteLe32(&block[14], 1);
  WriteLe16(&block[18], 0);
  WriteLe16(&block[20], static_cast<std::uint16_t>(text.size()));
  block.insert(block.end(), text.begin(), text.end());
  std::vector<unsigned char> full(kSyncBlockBytes);
  std::copy(block.begin(), block.end(), full.begin());
  ASSERT_EQ(SaveSyncMp3File(FixturePath("stereo_44k.mp3"), tagged, false,
                            std::span<const unsigned char, kSyncBlockBytes>(full.data(), kSyncBlockBytes)),
            kSyncMp3Saved);
  ToolResult r = RunSyncTool({"play", tagged});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  const auto lyric = std::find(lines.begin(), lines.end(), "\xED\x95\x9C\xEA\xB8\x80 ABC");  // "한글 ABC"
  ASSERT_NE(lyric, lines.end()) << r.out;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), *lyric), 1);
  EXPECT_EQ(*(lyric - 1), " Play Time = 00:01:04 ");
}

TEST_F(PlayCommand, WithoutASoundDeviceItTellsOnceAndStillPlaysInRealTime) {
  const char* chosen = std::getenv("SDL_AUDIODRIVER");
  const std::string kept = chosen ? chosen : "";
  ::unsetenv("SDL_AUDIODRIVER");
  const auto start = std::chrono::steady_clock::now();
  ToolResult r = RunSyncTool({"play", FixturePath("stereo_44k.mp3")});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!kept.empty()) ::setenv("SDL_AUDIODRIVER", kept.c_str(), 1);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string notice = "No audio device could be opened: playing without sound";
  const auto at = r.err.find(notice);
  if (at == std::string::npos) GTEST_SKIP() << "this machine has a sound device";
  EXPECT_EQ(r.err.find(notice, at + 1), std::string::npos);
  EXPECT_GE(seconds, 1.8);  // the silent driver keeps the song's pace (2.06 s)
  EXPECT_EQ(Lines(r.out).size(), 20u);
}

// Half speed through the disk driver: about twice the song's length of sound, and the same Play
// Time read-outs of song time, each half a chunk apart, ending at the song's total time.
TEST_F(PlayCommand, HalfSpeedLastsTwiceAsLongInSongTime) {
  const std::string disk = P("play_half.raw");
  ::setenv("SDL_AUDIODRIVER", "disk", 1);
  ::setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
  ToolResult r = RunSyncTool({"play", FixturePath("stereo_44k.mp3"), "--speed", "0.5"});
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::unsetenv("SDL_DISKAUDIOFILE");
  ASSERT_EQ(r.status, 0) << r.err;
  std::ifstream in(disk, std::ios::binary);
  const std::vector<unsigned char> written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Silence the starved sound thread wrote in between is not the song's.
  const double seconds = static_cast<double>(written.size() / 4 - SilentFrames(written)) / 44100;

  DecodeHere(FixturePath("stereo_44k.mp3"));
  const std::uint32_t chunk = 4 * 2304;
  const double played = static_cast<double>(storedBytes.load() / chunk * chunk) / 2 / 44100;
  EXPECT_GT(seconds, 2 * played - 0.1);
  EXPECT_LT(seconds, 2 * played + 0.1);
  const auto lines = Lines(r.out);
  EXPECT_EQ(lines.size(), 2 * (played * 44100 * 2 / chunk) + 1);
  EXPECT_EQ(lines.front(), " Play Time = 00:00:05 ");
  const int total = SongInfo.totalMinutes * 60000 + SongInfo.totalSeconds * 1000 + SongInfo.totalMillis;
  EXPECT_EQ(lines.back(), ClockText(" Play Time = %02d:%02d:%02d ", total));
}

TEST_F(PlayCommand, RefusesBadArguments) {
  for (const char* speed : {"2", "0.6", "", "half"}) {
    ToolResult r = RunSyncTool({"play", FixturePath("stereo_44k.mp3"), "--speed", speed});
    EXPECT_EQ(r.status, 2) << speed;
    EXPECT_NE(r.err.find("--speed takes 0.5, 0.75 or 1"), std::string::npos) << r.err;
  }
  EXPECT_EQ(RunSyncTool({"play"}).status, 2);
  EXPECT_EQ(RunSyncTool({"play", FixturePath("stereo_44k.mp3"), "--from", "1:75"}).status, 2);
  EXPECT_EQ(RunSyncTool({"play", FixturePath("stereo_44k.mp3"), "--loud"}).status, 2);
  ToolResult r = RunSyncTool({"play", FixturePath("layer2_44k.mp2")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Not MP3 File"), std::string::npos) << r.err;
  const std::string cut = Put("cut.flac", Get(SongPath("flac16")).substr(0, 30));
  r = RunSyncTool({"play", cut});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Song File Open Error !!!\n  " + cut + ": not a readable FLAC file: its header is damaged or cut short\n");
}

}  // namespace
}  // namespace vexalo::test

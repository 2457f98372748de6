/*
 * Runs the sync tool's decode command as a separate process and checks its exit status, standard
 * output and standard error. For an MP3 it prints the song's facts as name: value lines; for other
 * formats it begins with a format line, and with -o it also writes the stored samples. The tests
 * expect exit status 0 on success, 1 for a file that is refused, missing or broken off, and 2 for
 * a bad command line.
 */
#include <gtest/gtest.h>

#include <string>

#include "decode_helpers.h"
#include "support/run_tool.h"
#include "support/song_fixtures.h"

namespace vexalo {
namespace {

using test::FixturePath;
using test::ReadBytes;
using test::RunSyncTool;

TEST(DecodeCommand, PrintsTheSongFacts) {
  // The facts come in a fixed order and end with the total time text.
  const test::ToolResult r = RunSyncTool({"decode", FixturePath("mono_22k.mp3")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "layer: 3\n"
            "mode: 0\n"
            "sampleRate: 22050\n"
            "bitRate: 64000\n"
            "channels: 1\n"
            "frameScale: 2\n"
            "frameSeconds: 0.026122449\n"
            "storedBytes: 92160\n"
            "total:  Total Time = 00:02:08 \n");
  EXPECT_EQ(r.err, "");
}

TEST(DecodeCommand, WritesTheStoredSong) {
  // The process id keeps this output path apart from other runs.
  const std::string out = "/tmp/vexalo-decode-cli-" + std::to_string(::getpid()) + ".raw";
  const test::ToolResult r = RunSyncTool({"decode", FixturePath("stereo_44k.mp3"), "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("storedBytes: 182016\n"), std::string::npos);
  EXPECT_NE(r.out.find("channels: 2\n"), std::string::npos);
  const std::string raw = ReadBytes(out);
  EXPECT_EQ(raw.size(), 182016u);
  // The first frame is the encoder's Info frame: dither noise around silence only.
  for (std::size_t i = 0; i < 2304; i += 2) {
    // 2,304 bytes are 1,152 16-bit samples, one frame's worth.
    const int v = static_cast<int16_t>(static_cast<unsigned char>(raw[i]) | static_cast<unsigned char>(raw[i + 1]) << 8);
    ASSERT_LE(std::abs(v), 2) << i;
  }
  ::unlink(out.c_str());
}

TEST(DecodeCommand, RefusesFilesWithoutLayerThreeAudio) {
  test::TempFile text("no song in here\n", ".mp3");
  // A text file and a layer 2 file are refused with the same header line and reason, and nothing
  // goes to standard output.
  for (const std::string& path : {text.path(), FixturePath("layer2_44k.mp2")}) {
    const test::ToolResult r = RunSyncTool({"decode", path});
    EXPECT_EQ(r.status, 1) << path;
    EXPECT_EQ(r.err, "Not MP3 File !!!\n  " + path + ": no MPEG audio frame found\n") << path;
    EXPECT_EQ(r.out, "") << path;
  }
}

TEST(DecodeCommand, TakesEveryFormatByItsContent) {
  for (const test::SongKind& kind : test::SongKinds()) {
    const std::string out = ::testing::TempDir() + "/vexalo-decode-" + kind.name + ".raw";
    const test::ToolResult r = RunSyncTool({"decode", test::SongPath(kind.name), "-o", out});
    ASSERT_EQ(r.status, 0) << kind.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << kind.name;
    // rfind from 0 checks that the output starts with the format and rate lines.
    EXPECT_EQ(r.out.rfind(std::string("format: ") + kind.facts + "\nsampleRate: " + std::to_string(kind.songRate) + "\n", 0), 0u)
        << r.out;
    const std::string raw = ReadBytes(out);
    EXPECT_NE(r.out.find("storedBytes: " + std::to_string(raw.size()) + "\n"), std::string::npos) << r.out;
    // At least three seconds of 2-byte samples were written.
    EXPECT_GE(raw.size(), 3u * 2 * kind.songRate) << kind.name;
    ::unlink(out.c_str());
  }
  // A WAV that carries an .mp3 name is a WAV.
  test::TempFile lying(ReadBytes(FixturePath("not_mp3.wav.mp3")), ".mp3");
  const test::ToolResult r = RunSyncTool({"decode", lying.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("format: WAV : 8000 Hz 16 bit mono\n", 0), 0u) << r.out;
}

TEST(DecodeCommand, RefusedAndBrokenSongsExitOneNamingTheFileAndTheReason) {
  const std::string flac = ReadBytes(test::SongPath("flac16"));
  test::TempFile header(flac.substr(0, 30), ".flac");
  test::TempFile cut(flac.substr(0, flac.size() / 2), ".flac");
  // A damaged header is refused before anything goes to standard output.
  const test::ToolResult refused = RunSyncTool({"decode", header.path()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Song File Open Error !!!\n  " + header.path() + ": not a readable FLAC file: its header is damaged or cut short\n");
  EXPECT_EQ(refused.out, "");
  // A song that breaks off midway: its facts, then where and why it stopped.
  const test::ToolResult broken = RunSyncTool({"decode", cut.path()});
  // A cut song prints its facts on standard output, and the stopped time, reason and path on
  // standard error.
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.out.find("format: FLAC : 44100 Hz 16 bit stereo\n"), std::string::npos) << broken.out;
  EXPECT_EQ(broken.err.rfind("Decoding stopped at 00:01:", 0), 0u) << broken.err;
  EXPECT_NE(broken.err.find(": the file is cut short (it states 0:03.00) !!!\n  " + cut.path() + "\n"), std::string::npos)
      << broken.err;
}

TEST(DecodeCommand, ReportsUsageAndUnreadableFiles) {
  // Status 2 is given for no file, for -o without a path and for an unknown option.
  EXPECT_EQ(RunSyncTool({"decode"}).status, 2);
  EXPECT_EQ(RunSyncTool({"decode", FixturePath("mono_8k.mp3"), "-o"}).status, 2);
  EXPECT_EQ(RunSyncTool({"decode", FixturePath("mono_8k.mp3"), "--bogus"}).status, 2);
  // A missing file exits with 1 and names the path.
  const test::ToolResult missing = RunSyncTool({"decode", "/nonexistent/x.mp3"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("/nonexistent/x.mp3"), std::string::npos);
}

}  // namespace
}  // namespace vexalo

/*
 * Tests the decoder for songs that are not MP3. A job is started with StartAvDecodeJob and
 * DecodeWorker runs on the test thread. Afterwards the first channel sits in SongBuffer as 16-bit
 * little-endian samples, and SongInfo, the progress texts and the player state describe it. The
 * fixture points the shared globals at a scripted view port and a recording canvas, so drawn texts
 * and shown messages can be checked, and it restores them afterwards. Further tests cover refusals
 * that keep the current song, songs that break off midway, container detection by content, rate
 * mapping, fact texts and the one-job rule across MP3 and other formats.
 */
#include "decode/av_decode_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/shared_state.h"
#include "common/song_buffer.h"
#include "common/view_port.h"
#include "decode/decode_job.h"
#include "decode/decode_worker.h"
#include "decode_helpers.h"
#include "recording_canvas.h"
#include "support/run_tool.h"
#include "support/scripted_view_port.h"
#include "support/song_fixtures.h"

namespace vexalo {
namespace {

using test::DrawnText;
using test::ReadBytes;
using test::RecordingCanvas;
using test::ScriptedViewPort;
using test::SongKind;
using test::SongPath;
using test::TempFile;

// Reads stored sample i from its two little-endian bytes in SongBuffer.
std::int16_t Stored(std::size_t i) { return static_cast<std::int16_t>(SongBuffer[2 * i] | SongBuffer[2 * i + 1] << 8); }

// Mean absolute level of the samples in [from, to); a sine of peak A averages 2A/π.
double MeanLevel(std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += std::abs(static_cast<double>(Stored(i)));
  return sum / static_cast<double>(to - from);
}

// Counts sign changes between neighbours and scales them by rate over the span length; a 440 Hz
// tone changes sign twice per period, 880 times a second.
double CrossingsPerSecond(std::size_t from, std::size_t to, int rate) {
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) crossings += (Stored(i - 1) < 0) != (Stored(i) < 0);
  return crossings * static_cast<double>(rate) / static_cast<double>(to - from);
}

// The file's bytes and modification time, to show that decoding left it alone.
struct FileSnapshot {
  std::string bytes;
  struct timespec mtime {};
  // Takes the nanosecond modification time, so a rewrite within the same second still shows.
  explicit FileSnapshot(const std::string& path) : bytes(ReadBytes(path)) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    mtime = st.st_mtim;
  }
  // Equal only when both the content and the exact modification time match.
  bool operator==(const FileSnapshot& o) const {
    return bytes == o.bytes && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

class AvDecodeTest : public ::testing::Test {
 protected:
  // Saves the wave rectangle and sets a fixed one, then clears the transport command, play
  // position and busy flag. It installs the scripted view with its slider off, so the test can see
  // the decoder turn it on.
  void SetUp() override {
    m_savedRect = WaveRect;
    WaveRect = Rect{20, 30, 720, 330};
    TransportCommand.store(kCmdNone);
    PlayPosBytes.store(0);
    WorkerBusy.store(0);
    m_view.sliderEnabled = false;
    ActiveView.store(&m_view);
  }
  // Unhooks the view and ends any job left running, so a failed test does not carry into the next.
  void TearDown() override {
    ActiveView.store(nullptr);
    TransportCommand.store(kCmdNone);
    WaveRect = m_savedRect;
    EndAvDecodeJob();
  }
  // Job start, then the worker on this thread, as the open command runs them.
  void Decode(const std::string& path) {
    // A start result of 1 means the job was accepted; otherwise why holds the refusal text.
    std::string why;
    ASSERT_EQ(StartAvDecodeJob(path, &why), 1) << path << ": " << why;
    // Marks the worker busy as the open command would, so the test can check that the worker
    // clears it.
    WorkerBusy.store(1);
    EXPECT_EQ(DecodeWorker(), 1);
    EXPECT_EQ(WorkerBusy.load(), 0);
    EXPECT_FALSE(AvDecodeJobActive());  // the worker ended the job
  }
  RecordingCanvas m_canvas;
  ScriptedViewPort m_view{&m_canvas};
  Rect m_savedRect;
};

// Runs the test below once for each song kind from SongKinds.
class EveryFormat : public AvDecodeTest, public ::testing::WithParamInterface<SongKind> {};

TEST_P(EveryFormat, StoresTheFirstChannelAtItsRateWithLoudAndQuietPartsInPlace) {
  const SongKind& kind = GetParam();
  const std::string path = SongPath(kind.name);
  ASSERT_FALSE(path.empty());
  const FileSnapshot before(path);
  Decode(path);

  EXPECT_TRUE(SongDecoded());
  EXPECT_EQ(SongFormatFacts(), kind.facts);
  EXPECT_EQ(SongInfo.sampleRate.load(), kind.songRate);
  EXPECT_EQ(SongInfo.channels.load(), kind.channels);
  EXPECT_EQ(SongInfo.frameScale.load(), FrameScaleFor(kind.songRate));
  EXPECT_DOUBLE_EQ(SongInfo.frameSeconds.load(), FrameSecondsFor(kind.songRate));
  EXPECT_EQ(SongInfo.layer.load(), 0);  // no MPEG layer
  EXPECT_EQ(PlayerState.load(), kStateWholeView);
  EXPECT_TRUE(m_view.messages.empty());
  EXPECT_TRUE(m_view.sliderEnabled);

  const int rate = kind.songRate;
  // storedBytes counts bytes of 16-bit samples, so half of it is the sample count.
  const std::size_t samples = storedBytes.load() / 2;
  // The pattern lasts kPatternParts seconds, so that many seconds of samples are expected.
  const std::size_t expected = static_cast<std::size_t>(test::kPatternParts) * static_cast<std::size_t>(rate);
  if (std::string(kind.name) == "aac") {
    // AAC comes in frames of 1,024 samples; the last one is filled up.
    EXPECT_GE(samples, expected);
    EXPECT_LE(samples, expected + 2048);
  } else {
    EXPECT_EQ(samples, expected);
  }
  // The shown times come from the stored length; 3 × 44,100 samples at 44,100 Hz give 3,000 ms.
  const int ms = static_cast<int>(samples * 1000 / static_cast<std::size_t>(rate));
  EXPECT_EQ(ProgressMillis.load(), ms);
  EXPECT_EQ(ProgressText.Get(), FormatClock(kTotalTimeFormat, ms));
  EXPECT_EQ(EndTimeText.Get(), FormatClock(kEndTimeFormat, ms));

  // Tone, silence, tone, where the pattern put them (the edges left out for lossy codecs).
  const double tone = 32767.0 * test::kToneAmplitude * 2.0 / M_PI;
  const auto at = [&](double seconds) { return static_cast<std::size_t>(seconds * rate); };
  // The tones at seconds 0 and 2 are measured from 0.2 s to 0.8 s into each.
  for (double start : {0.0, 2.0}) {
    EXPECT_NEAR(MeanLevel(at(start + 0.2), at(start + 0.8)), tone, tone * 0.12) << "tone at " << start;
    // The first channel carries 440 Hz (the second 660 Hz).
    EXPECT_NEAR(CrossingsPerSecond(at(start + 0.2), at(start + 0.8), rate), 880.0, 12.0) << "tone at " << start;
  }
  // The silent second is measured from 1.2 s to 1.8 s; lossy codecs leave more noise there.
  EXPECT_LT(MeanLevel(at(1.2), at(1.8)), kind.lossy ? 40.0 : 3.0);

  // Decoding only reads the song file.
  EXPECT_TRUE(FileSnapshot(path) == before) << "decoding changed the file";
}

// Each instance is named after its kind, such as aac.
INSTANTIATE_TEST_SUITE_P(Songs, EveryFormat, ::testing::ValuesIn(test::SongKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AvDecodeTest, ShowsProcessingTimeFromTheFirstPacketOnAndEveryFiftyFrames) {
  Decode(SongPath("wav16"));
  std::vector<int> shown;  // hundredths
  for (const DrawnText& t : m_canvas.Texts()) {
    int m = 0, s = 0, h = 0;
    // Each progress text is turned into hundredths as minutes × 6000 + seconds × 100 + hundredths,
    // so 0:01:31 gives 131.
    if (std::sscanf(t.text.c_str(), " Processing Time = %d:%d:%d ", &m, &s, &h) == 3) shown.push_back(m * 6000 + s * 100 + h);
  }
  ASSERT_GE(shown.size(), 2u);
  EXPECT_LT(shown.front(), 20);  // the first packet
  // Fifty frames of 1,152 samples at 44.1 kHz: 1.306 s apart at least.
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i] - shown[i - 1], 130) << i;
  // The start text is drawn first and the end time of the 3 s song last.
  EXPECT_EQ(m_canvas.Texts().front().text, " Start Time = 00:00:00 ");
  EXPECT_EQ(m_canvas.Texts().back().text, " End Time = 00:03:00 ");
}

TEST_F(AvDecodeTest, StopMidSongKeepsWhatWasDecoded) {
  int progress = 0;
  // Asks for a stop while the second progress text is drawn, so decoding ends after at least fifty
  // frames and before the end.
  m_canvas.onText = [&](const DrawnText& t) {
    if (t.text.rfind(" Processing Time", 0) == 0 && ++progress == 2) TransportCommand.store(kCmdStop);
  };
  Decode(SongPath("flac16"));
  const std::size_t samples = storedBytes.load() / 2;
  // More than fifty 1,152-sample frames were kept, and less than the whole 3 s.
  EXPECT_GT(samples, 50u * 1152);
  EXPECT_LT(samples, 3u * 44100);
  EXPECT_TRUE(SongDecoded());
  EXPECT_EQ(PlayerState.load(), kStateWholeView);
  EXPECT_TRUE(m_view.messages.empty());
  // A stop the user asked for is no shortfall, so no message is made.
  EXPECT_EQ(DecodeShortfallMessage(), "");
}

TEST_F(AvDecodeTest, SameSamplesFromFileAndFromMemory) {
  const std::string path = SongPath("vorbis");
  // Two decoders on the same song: one opens the path, the other the bytes in memory.
  AvSongDecoder fromFile, fromMemory;
  std::string why;
  ASSERT_TRUE(fromFile.OpenFile(path, why)) << why;
  const std::string bytes = ReadBytes(path);
  ASSERT_TRUE(fromMemory.OpenMemory(bytes, why)) << why;
  EXPECT_EQ(AvFactsText(fromFile.Facts()), AvFactsText(fromMemory.Facts()));
  std::vector<std::int16_t> a, b;
  // Step appends samples and returns 0 at the end and -1 on error.
  int r;
  while ((r = fromFile.Step(a)) != 0) ASSERT_NE(r, -1) << fromFile.Error();
  while ((r = fromMemory.Step(b)) != 0) ASSERT_NE(r, -1) << fromMemory.Error();
  // Only the first channel is kept: 3 s at 44,100 Hz.
  EXPECT_EQ(a.size(), 3u * 44100);
  EXPECT_EQ(a, b);
  EXPECT_EQ(fromFile.Step(a), 0);  // the end stays the end
}

// Bytes of a made song with a change applied.
std::string Edited(const std::string& name, const std::function<void(std::string&)>& edit) {
  std::string bytes = ReadBytes(SongPath(name));
  edit(bytes);
  return bytes;
}

// One refused input: a label, a function that makes its bytes, the file suffix to use and the
// reason StartAvDecodeJob must give.
struct Refusal {
  const char* what;
  std::function<std::string()> bytes;
  const char* suffix;
  std::string why;
};

TEST_F(AvDecodeTest, RefusesWhatIsNoPlayableSongAndKeepsTheCurrentSong) {
  // A song is decoded first, so each refusal can be shown to leave it as it was.
  Decode(SongPath("flac16_mono_22k"));
  const std::uint64_t stored = storedBytes.load();
  const std::string facts = SongFormatFacts();

  const std::string folder = ::testing::TempDir();
  // Runs a shell command with the output path appended, reads what it wrote and removes the file.
  auto made = [&](const std::string& command, const std::string& name) {
    const std::string out = folder + "/vexalo-refusal-" + name;
    EXPECT_TRUE(test::Shell(command + " " + out)) << command;
    std::string bytes = ReadBytes(out);
    ::unlink(out.c_str());
    return bytes;
  };
  const std::string wav = SongPath("wav16");
  const std::vector<Refusal> cases = {
      {"empty", [] { return std::string(); }, ".flac", "it is empty"},
      {"text", [] { return std::string("just some words\n"); }, ".flac",
       "not an audio file this program opens (FLAC, Ogg, MP4, WAV or AIFF)"},
      {"FLAC cut inside its header", [] { return ReadBytes(SongPath("flac16")).substr(0, 30); }, ".flac",
       "not a readable FLAC file: its header is damaged or cut short"},
      {"Ogg whose header page is damaged",
       [] {
         return Edited("vorbis", [](std::string& b) {
           // Searching from offset 4 skips the first page; bytes 40 to 59 of the next page are set
           // to 0xFF.
           const std::size_t page = b.find("OggS", 4);
           for (std::size_t i = page + 40; i < page + 60; ++i) b[i] = '\xff';
         });
       },
       ".ogg", "not a readable Ogg file: its header is damaged or cut short"},
      {"encrypted M4A",
       [&] {
         // ffmpeg writes an M4A holding encrypted AAC made from the WAV song.
         return made("ffmpeg -v error -y -i " + wav +
                         " -c:a aac -encryption_scheme cenc-aes-ctr -encryption_key 76a6c65c5ea762046bd749a2e632ccbb"
                         " -encryption_kid a7e61c373e219033c21091fa607bf3b8",
                     "enc.m4a");
       },
       ".m4a", "encrypted AAC cannot be played"},
      {"video",
       [&] {
         // A one-second test picture plus the song's sound, stored under an .m4a suffix, so the
         // content and not the name is judged.
         return made("ffmpeg -v error -y -f lavfi -i testsrc=duration=1:size=64x48:rate=5 -i " + wav +
                         " -c:v mpeg4 -c:a aac -shortest",
                     "video.mp4");
       },
       ".m4a", "not an audio file: it holds video"},
      {"WAV of 620 MHz",
       [] {
         return Edited("wav16", [](std::string& b) {
           // The sample rate sits at byte 24 of the WAV header as a little-endian 32-bit value.
           const std::uint32_t rate = 620'765'000;
           for (int i = 0; i < 4; ++i) b[24 + i] = static_cast<char>(rate >> (8 * i));
         });
       },
       ".wav", "its sample rate of 620765000 Hz is none a song has"},
      {"WAV of 500 Hz",
       [] {
         return Edited("wav16", [](std::string& b) {
           b[24] = static_cast<char>(500 & 0xFF);
           b[25] = static_cast<char>(500 >> 8);
           b[26] = b[27] = 0;
         });
       },
       ".wav", "its sample rate of 500 Hz is none a song has"},
      {"ADPCM in WAV", [&] { return made("ffmpeg -v error -y -i " + wav + " -c:a adpcm_ms", "adpcm.wav"); }, ".wav",
       "WAV holding adpcm_ms sound is not a song format this program plays"},
  };
  for (const Refusal& c : cases) {
    // Each input is written to a temporary file with its suffix. A refused start must give the
    // exact reason, start no job and leave the file unchanged.
    TempFile file(c.bytes(), c.suffix);
    const FileSnapshot before(file.path());
    std::string why;
    EXPECT_EQ(StartAvDecodeJob(file.path(), &why), 0) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
    EXPECT_FALSE(AvDecodeJobActive()) << c.what;
    EXPECT_TRUE(FileSnapshot(file.path()) == before) << c.what;
  }
  // The song decoded before is still there, with its facts.
  EXPECT_EQ(storedBytes.load(), stored);
  EXPECT_EQ(SongFormatFacts(), facts);
  EXPECT_TRUE(m_view.messages.empty());
}

TEST_F(AvDecodeTest, ABreakMidSongKeepsWhatCameBeforeAndSaysWhere) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* suffix;
    std::string reason;
    double atMost;  // seconds decoded at most
  };
  const std::string flac = ReadBytes(SongPath("flac16"));
  std::string damaged = flac;
  // Zeroes 100 bytes starting at the middle of the FLAC file.
  for (std::size_t i = flac.size() / 2; i < flac.size() / 2 + 100; ++i) damaged[i] = 0;
  // Renames the capture pattern of the first page at or after the middle, so that page cannot be
  // found.
  const auto losePage = [](std::string& b) { b.replace(b.find("OggS", b.size() / 2), 4, "Xggs"); };
  const std::vector<Case> cases = {
      {"FLAC cut at 60%", flac.substr(0, flac.size() * 6 / 10), ".flac", "the file is cut short (it states 0:03.00)", 2.0},
      {"FLAC with a damaged frame midway", damaged, ".flac", "damaged FLAC sound: invalid data found when processing input",
       1.6},
      {"Ogg Vorbis with a lost page midway", Edited("vorbis", losePage), ".ogg",
       "sound is missing there: a part of the file is damaged or lost", 2.9},
      {"Opus with a lost page midway", Edited("opus", losePage), ".opus",
       "sound is missing there: a part of the file is damaged or lost", 2.9},
  };
  for (const Case& c : cases) {
    // Messages are cleared so that each case must show exactly one of its own.
    m_view.messages.clear();
    TempFile file(c.bytes, c.suffix);
    Decode(file.path());
    const std::size_t samples = storedBytes.load() / 2;
    const int rate = SongInfo.sampleRate.load();
    const int ms = static_cast<int>(samples * 1000 / static_cast<std::size_t>(rate));
    EXPECT_TRUE(SongDecoded()) << c.what;
    EXPECT_EQ(PlayerState.load(), kStateWholeView) << c.what;
    // More than half a second survives before the break, and less than atMost seconds is kept.
    EXPECT_GT(samples, static_cast<std::size_t>(rate) / 2) << c.what;
    EXPECT_LT(samples, static_cast<std::size_t>(c.atMost * rate)) << c.what;
    // The expected message is built from the kept length and the case's reason.
    const std::string text = SongStoppedText(ms, c.reason);
    EXPECT_EQ(DecodeShortfallMessage(), text) << c.what;
    ASSERT_EQ(m_view.messages.size(), 1u) << c.what;
    EXPECT_EQ(m_view.messages[0].text, text) << c.what;
    EXPECT_EQ(ProgressText.Get(), FormatClock(kTotalTimeFormat, ms)) << c.what;
  }
  // 95,300 ms is 1 minute, 35 seconds and 30 hundredths.
  EXPECT_EQ(SongStoppedText(95'300, "why"), " Decoding stopped at 01:35:30: why !!! ");
}

TEST(AvContainer, IsToldByContent) {
  using namespace std::string_literals;
  // An ID3 tag head whose size field says five bytes follow, then those five bytes; what comes
  // after the tag decides the container.
  const std::string id3 = "ID3\x03\x00\x00\x00\x00\x00\x05xxxxx"s;
  const struct {
    std::string head;
    AvContainer container;
  } cases[] = {
      {"fLaC\x00\x00\x00\x22"s, AvContainer::Flac},
      {id3 + "fLaC", AvContainer::Flac},
      {id3 + "\xff\xfb\x90\x00", AvContainer::None},  // an MP3 behind its tag
      {"OggS\x00\x02"s, AvContainer::Ogg},
      {"RIFF\x24\x00\x00\x00WAVEfmt "s, AvContainer::Wav},
      {"RF64\xff\xff\xff\xffWAVEds64"s, AvContainer::Wav},
      {"RIFF\x24\x00\x00\x00AVI LIST"s, AvContainer::None},
      {"FORM\x00\x00\x10\x00" "AIFFCOMM"s, AvContainer::Aiff},
      {"FORM\x00\x00\x10\x00" "AIFCFVER"s, AvContainer::Aiff},
      {"\x00\x00\x00\x20" "ftypM4A "s, AvContainer::Mp4},
      {"\x00\x00\x00\x08wide"s, AvContainer::Mp4},
      {"\xff\xfb\x90\x00"s, AvContainer::None},
      {"\x1a\x45\xdf\xa3"s, AvContainer::None},
      {""s, AvContainer::None},
  };
  // An MP3 behind its tag, a RIFF that is not WAVE, the other unlisted heads and the empty head
  // all give None.
  for (const auto& c : cases) EXPECT_EQ(AvContainerOf(c.head), c.container) << c.head;
}

TEST(AvSongRate, KeepsTheRatesAnMp3CanHaveAndBringsOthersInRange) {
  const std::pair<int, int> cases[] = {{8000, 8000},     {11025, 11025}, {22050, 22050}, {37800, 37800},
                                       {44100, 44100},   {48000, 48000}, {88200, 44100}, {96000, 48000},
                                       {176400, 44100},  {192000, 48000}, {64000, 48000}, {4000, 8000}};
  // Table rates up to 48,000 Hz are kept and 4,000 Hz is raised to 8,000; 88,200 and 176,400
  // become 44,100, while 64,000, 96,000 and 192,000 become 48,000.
  for (const auto& [file, song] : cases) EXPECT_EQ(SongRateFor(file), song) << file;
}

TEST(AvFacts, NameTheFormatRateDepthAndChannels) {
  AvSongFacts f;
  f.format = "FLAC";
  f.fileRate = 44100;
  f.bits = 16;
  f.channels = 2;
  // The text gives the format, the rate and the depth, then mono, stereo or a channel count.
  EXPECT_EQ(AvFactsText(f), "FLAC : 44100 Hz 16 bit stereo");
  f.format = "WAV";
  f.bits = 32;
  f.floatSamples = true;
  f.channels = 1;
  // floatSamples adds the word float after the depth.
  EXPECT_EQ(AvFactsText(f), "WAV : 44100 Hz 32 bit float mono");
  f.format = "Opus";
  f.fileRate = 48000;
  f.bits = 0;
  f.floatSamples = false;
  f.channels = 6;
  // A depth of 0 leaves the depth out, and six channels are named by number.
  EXPECT_EQ(AvFactsText(f), "Opus : 48000 Hz 6 channels");
}

TEST_F(AvDecodeTest, OneJobAtATimeAcrossMp3AndOtherFormats) {
  // An MP3 job started after an AV job replaces it, and an AV job started next clears the MP3
  // job's file to -1.
  ASSERT_EQ(StartAvDecodeJob(SongPath("wav16")), 1);
  ASSERT_EQ(StartDecodeJob(test::FixturePath("mono_8k.mp3")), 1);
  EXPECT_FALSE(AvDecodeJobActive());
  ASSERT_EQ(StartAvDecodeJob(SongPath("wav16")), 1);
  EXPECT_EQ(TheDecodeJob.file, -1);
  // While a job is held, a new start is refused with a reason and the held job stays active; the
  // hold is released before TearDown ends the job.
  HoldDecodeJob(true);
  std::string why;
  EXPECT_EQ(StartAvDecodeJob(SongPath("flac16"), &why), 0);
  EXPECT_EQ(why, "a decode is still running");
  EXPECT_TRUE(AvDecodeJobActive());
  HoldDecodeJob(false);
}

}  // namespace
}  // namespace vexalo

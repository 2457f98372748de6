// How close Fill Line Words lands on a song of spoken words with known starts: espeak-ng speaks
// each word, the words are laid over a quiet tone with gaps of known length, each line's start and
// end are stamped where its first word begins and its last word ends, and the filled marks are
// compared with where the other words really begin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "playback/voice_onset.h"
#include "playback_fixture.h"
#include "support/run_tool.h"
#include "support/temp_folder.h"
#include "sync/timed_lyrics.h"
#include "sync/word_timing.h"

namespace vexalo::test {
namespace {

constexpr int kSpeechRate = 22050;  // espeak-ng's own rate

// The mono 16-bit samples of a WAV file's data chunk; empty when it is not one.
std::vector<std::int16_t> WavSamples(const std::string& bytes) {
  std::vector<std::int16_t> samples;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return samples;
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t size = u32(at + 4);
    if (bytes.compare(at, 4, "data") == 0) {
      const std::size_t n = std::min<std::size_t>(size, bytes.size() - at - 8) / 2;
      samples.resize(n);
      std::memcpy(samples.data(), bytes.data() + at + 8, n * 2);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

// A spoken word without the silence around it: from the first to the last sample louder than
// -40 dBFS, the level where a word is heard to begin.
std::vector<std::int16_t> Trimmed(const std::vector<std::int16_t>& s) {
  constexpr int kThreshold = 328;
  auto loud = [](std::int16_t v) { return std::abs(static_cast<int>(v)) > kThreshold; };
  const auto first = std::find_if(s.begin(), s.end(), loud);
  const auto last = std::find_if(s.rbegin(), s.rend(), loud).base();
  if (first >= last) return {};
  return {first, last};
}

struct Placed {
  std::uint32_t startMs = 0;
  std::uint32_t endMs = 0;
};

class WordFillAccuracy : public TempFolderTest {};

TEST_F(WordFillAccuracy, FilledMarksLandNearTheSpokenWords) {
  ASSERT_TRUE(HaveProgram("espeak-ng")) << "espeak-ng is not installed (tools/setup.sh installs it)";
  const std::vector<std::vector<std::string>> lines = {
      {"morning", "light", "falls", "across", "the", "quiet", "river"},
      {"every", "little", "sound", "becomes", "a", "gentle", "song"},
      {"we", "carry", "on", "until", "the", "evening", "comes"},
      {"hold", "the", "lantern", "higher", "so", "the", "children", "see"},
  };
  std::map<std::string, std::vector<std::int16_t>> spoken;
  for (const auto& line : lines) {
    for (const std::string& word : line) {
      if (spoken.count(word)) continue;
      const ToolResult said = RunProgram("espeak-ng", {"-w", P(word + ".wav"), word});
      ASSERT_EQ(said.status, 0) << said.err;
      spoken[word] = Trimmed(WavSamples(Get(P(word + ".wav"))));
      ASSERT_FALSE(spoken[word].empty()) << word;
    }
  }

  // The song: a 220 Hz tone at -30 dBFS throughout, the words over it with gaps of 40 to 250 ms,
  // a second between lines.
  const int gaps[] = {120, 60, 250, 40, 180, 90, 210, 70, 150, 40, 230, 110, 60, 190};
  std::vector<std::int16_t> song(static_cast<std::size_t>(kSpeechRate) * 30);
  for (std::size_t i = 0; i < song.size(); ++i)
    song[i] = static_cast<std::int16_t>(1036.0 * std::sin(2 * M_PI * 220.0 * static_cast<double>(i) / kSpeechRate));
  std::vector<std::vector<Placed>> truth;
  std::size_t at = kSpeechRate;  // the first word at 1 s
  std::size_t gap = 0;
  for (const auto& line : lines) {
    truth.emplace_back();
    for (const std::string& word : line) {
      const std::vector<std::int16_t>& voice = spoken[word];
      ASSERT_LT(at + voice.size(), song.size());
      for (std::size_t i = 0; i < voice.size(); ++i)
        song[at + i] = static_cast<std::int16_t>(std::clamp(song[at + i] + 2 * voice[i], -32768, 32767));
      truth.back().push_back(Placed{static_cast<std::uint32_t>(at * 1000 / kSpeechRate),
                                    static_cast<std::uint32_t>((at + voice.size()) * 1000 / kSpeechRate)});
      at += voice.size() + static_cast<std::size_t>(gaps[gap++ % std::size(gaps)]) * kSpeechRate / 1000;
    }
    at += kSpeechRate;
  }
  song.resize(at);
  LoadSong(song, kSpeechRate, 1);

  // The editor text: each line stamped at its first word's start, its end at its last word's end.
  std::string text;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    std::string words;
    for (const std::string& word : lines[l]) words += (words.empty() ? "" : " ") + word;
    text += EditorLongTag(truth[l].front().startMs) + "\r\n" + words + "\r\n" + EditorLongTag(truth[l].back().endMs) + "\r\n";
  }
  const OnsetFinder onset = [](std::uint32_t ms) -> std::optional<std::uint32_t> {
    const std::optional<int> found = FindVoiceOnset(static_cast<int>(ms));
    if (!found) return std::nullopt;
    return static_cast<std::uint32_t>(*found);
  };

  // Errors of the filled marks (every word but each line's first), with and without onsets.
  auto errorsOf = [&](const OnsetFinder& finder, std::size_t& snapped) {
    std::vector<int> errors;
    std::string filled = text;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      // The caret on line l's lyric: after its tag line.
      std::size_t caret = 0;
      for (std::size_t k = 0; k <= l; ++k) caret = filled.find("\r\n", filled.find(EditorLongTag(truth[k].front().startMs))) + 2;
      std::string why;
      const auto result = FillLineWords(filled, caret, WordUnits::kWords, finder, why);
      EXPECT_TRUE(result) << why;
      if (!result) return errors;
      EXPECT_EQ(result->times.size(), lines[l].size() - 1);
      for (std::size_t w = 0; w + 1 < lines[l].size() && w < result->times.size(); ++w)
        errors.push_back(static_cast<int>(result->times[w]) - static_cast<int>(truth[l][w + 1].startMs));
      snapped += result->snapped;
      filled = result->edit.text;
    }
    // The filled text reads back as the same lines with a mark on every word.
    const WordLyrics read = ReadWordLyrics(filled);
    EXPECT_EQ(read.lines.size(), lines.size());
    for (std::size_t l = 0; l < read.lines.size() && l < lines.size(); ++l) {
      EXPECT_EQ(read.lines[l].spans.size(), lines[l].size());
      EXPECT_EQ(read.lines[l].end, RoundToHundredths(truth[l].back().endMs));
    }
    return errors;
  };
  auto report = [](const char* what, std::vector<int> errors, std::size_t snapped) {
    for (int& e : errors) e = std::abs(e);
    std::sort(errors.begin(), errors.end());
    const int median = errors[errors.size() / 2];
    const int worst = errors.back();
    std::printf("%s: %zu words, %zu on onsets, |error| median %d ms, max %d ms\n", what, errors.size(), snapped, median,
                worst);
    return std::pair{median, worst};
  };
  std::size_t snappedSpread = 0, snappedOnsets = 0;
  const std::vector<int> spreadErrors = errorsOf(nullptr, snappedSpread);
  const std::vector<int> onsetErrors = errorsOf(onset, snappedOnsets);
  ASSERT_FALSE(spreadErrors.empty());
  ASSERT_FALSE(onsetErrors.empty());
  const auto [spreadMedian, spreadMax] = report("spread by length", spreadErrors, snappedSpread);
  const auto [onsetMedian, onsetMax] = report("spread, then onsets", onsetErrors, snappedOnsets);
  RecordProperty("spread_median_ms", spreadMedian);
  RecordProperty("spread_max_ms", spreadMax);
  RecordProperty("onset_median_ms", onsetMedian);
  RecordProperty("onset_max_ms", onsetMax);
  // Generous bounds: the onsets must help, and most marks land within a word's first syllable.
  EXPECT_GT(snappedOnsets, onsetErrors.size() / 2);
  EXPECT_LT(onsetMedian, spreadMedian);
  EXPECT_LE(onsetMedian, 40);
  EXPECT_LE(onsetMax, 400);
}

}  // namespace
}  // namespace vexalo::test

/*
 * Builds the test songs on demand. Each named kind has a Recipe whose shell command turns a 32-bit
 * float WAV pattern, at the kind's rate and channel count, into the song file. SongPath finds the
 * recipe, has Pattern make or reuse that pattern in the process's temporary folder, substitutes
 * $in and $out, and runs the command through Shell. It caches the resulting path under a mutex, so
 * each kind is made at most once per process. Shell turns a nonzero exit into a gtest failure
 * carrying the tool's output. The folder is created on first use and removed at process exit.
 */
#include "support/song_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

namespace vexalo::test {

namespace {

// How each kind is made from the pattern at its rate and channel count (a 32-bit float WAV
// called $in); $out is the song. Ogg pages last 0.2 s, so a page lost midway has pages on both
// sides of it.
struct Recipe {
  // The kind supplies the pattern's rate and channels and the output's base name and extension;
  // `command` holds the $in and $out placeholders.
  SongKind kind;
  const char* command;
};

// SongKinds returns kinds in this order. SongKindNamed returns references into this static vector,
// which stay valid for the whole process.
const std::vector<Recipe>& Recipes() {
  static const std::vector<Recipe> recipes = {
      {{"flac16", "flac", 44100, 2, 44100, false, "FLAC : 44100 Hz 16 bit stereo"}, "sox $in -b 16 $out"},
      {{"flac24_96k", "flac", 96000, 2, 48000, false, "FLAC : 96000 Hz 24 bit stereo"}, "sox $in -b 24 $out"},
      {{"flac24_192k", "flac", 192000, 2, 48000, false, "FLAC : 192000 Hz 24 bit stereo"}, "sox $in -b 24 $out"},
      {{"flac16_mono_22k", "flac", 22050, 1, 22050, false, "FLAC : 22050 Hz 16 bit mono"}, "sox $in -b 16 $out"},
      {{"vorbis", "ogg", 44100, 2, 44100, true, "Ogg Vorbis : 44100 Hz stereo"},
       "ffmpeg -v error -i $in -c:a libvorbis -q:a 4 -page_duration 200000 $out"},
      {{"opus", "opus", 48000, 2, 48000, true, "Opus : 48000 Hz stereo"}, "ffmpeg -v error -i $in -c:a libopus -b:a 96k -page_duration 200000 $out"},
      {{"aac", "m4a", 44100, 2, 44100, true, "M4A AAC : 44100 Hz stereo"}, "ffmpeg -v error -i $in -c:a aac -b:a 128k $out"},
      {{"alac", "m4a", 44100, 2, 44100, false, "M4A ALAC : 44100 Hz 16 bit stereo"},
       "ffmpeg -v error -i $in -c:a alac -sample_fmt s16p $out"},
      {{"alac24", "m4a", 48000, 2, 48000, false, "M4A ALAC : 48000 Hz 24 bit stereo"},
       "ffmpeg -v error -i $in -c:a alac -sample_fmt s32p $out"},
      {{"wav16", "wav", 44100, 2, 44100, false, "WAV : 44100 Hz 16 bit stereo"}, "sox $in -b 16 -e signed-integer $out"},
      {{"wav24", "wav", 48000, 2, 48000, false, "WAV : 48000 Hz 24 bit stereo"}, "sox $in -b 24 -e signed-integer $out"},
      {{"wav32", "wav", 44100, 1, 44100, false, "WAV : 44100 Hz 32 bit mono"}, "sox $in -b 32 -e signed-integer $out"},
      {{"wav_float", "wav", 44100, 2, 44100, false, "WAV : 44100 Hz 32 bit float stereo"},
       "sox $in -b 32 -e floating-point $out"},
      {{"wav8", "wav", 11025, 1, 11025, false, "WAV : 11025 Hz 8 bit mono"}, "sox $in -D -b 8 -e unsigned-integer $out"},
      {{"aiff16", "aiff", 44100, 2, 44100, false, "AIFF : 44100 Hz 16 bit stereo"}, "sox $in -b 16 $out"},
      {{"aiff24", "aif", 32000, 1, 32000, false, "AIFF : 32000 Hz 24 bit mono"}, "sox $in -b 24 $out"},
  };
  return recipes;
}

// Replaces every occurrence. The next search starts after the inserted value, so a value that
// itself contains the key is not expanded again. For example, Replace("sox $in $out", "$in",
// "/p.wav") gives "sox /p.wav $out".
std::string Replace(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

const std::string& Folder() {
  // mkdtemp replaces the X's in the array in place, giving a folder of its own for each process.
  static const std::string folder = [] {
    char pattern[] = "/tmp/vexalo-songs-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
  // Registered once, on the first Folder call. The handler calls Folder again, which only returns
  // the already-built static.
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    return true;
  }();
  (void)cleanup;
  return folder;
}

// The pattern at a rate and channel count: tone, silence, tone.
std::string Pattern(int rate, int channels) {
  // Cached by file existence, so kinds with the same rate and channel count share one pattern.
  // Returns "" when any sox step fails.
  const std::string base = Folder() + "/pattern_" + std::to_string(rate) + "_" + std::to_string(channels);
  const std::string path = base + ".wav";
  if (std::filesystem::exists(path)) return path;
  const std::string fmt = " -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 32 -e floating-point ";
  // Stereo gets two sine generators, one per channel, so left and right can be told apart.
  const std::string tone = channels == 2 ? "synth 1 sine 440 sine 660" : "synth 1 sine 440";
  const std::string amp = " vol " + std::to_string(kToneAmplitude);
  // The quiet part is the same synth at vol 0, so it matches the tone in rate, channels and length
  // and the three files concatenate. The && chain stops at the first failing step.
  const bool ok = Shell("sox -n" + fmt + base + "_tone.wav " + tone + amp) &&
                  Shell("sox -n" + fmt + base + "_quiet.wav " + tone + " vol 0") &&
                  Shell("sox " + base + "_tone.wav " + base + "_quiet.wav " + base + "_tone.wav " + path);
  return ok ? path : std::string();
}

}  // namespace

// "2>&1" folds stderr into the pipe, so a failing tool's messages reach the failure report. A
// popen failure returns false without recording a test failure.
bool Shell(const std::string& command, std::string* output) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  const int status = ::pclose(pipe);
  if (output) *output = text;
  // ADD_FAILURE marks the test failed but lets it continue, so the caller still sees the false
  // result.
  if (status != 0) ADD_FAILURE() << command << "\n" << text;
  return status == 0;
}

const std::vector<SongKind>& SongKinds() {
  static const std::vector<SongKind> kinds = [] {
    std::vector<SongKind> out;
    for (const Recipe& r : Recipes()) out.push_back(r.kind);
    return out;
  }();
  return kinds;
}

// For an unknown name, records a failure and returns the first kind, so the caller still gets a
// valid reference.
const SongKind& SongKindNamed(const std::string& name) {
  for (const Recipe& r : Recipes())
    if (name == r.kind.name) return r.kind;
  ADD_FAILURE() << "no song kind " << name;
  return Recipes().front().kind;
}

std::string SongPath(const std::string& name) {
  // The lock covers the whole build, so concurrent requests for the same kind run the tools once.
  // A failure is not cached, and the next call tries again.
  static std::mutex lock;
  static std::map<std::string, std::string> made;
  std::lock_guard<std::mutex> hold(lock);
  if (auto it = made.find(name); it != made.end()) return it->second;
  for (const Recipe& r : Recipes()) {
    if (name != r.kind.name) continue;
    const std::string in = Pattern(r.kind.rate, r.kind.channels);
    // Named after the kind's name and extension, so each kind has a file of its own in the shared
    // folder.
    const std::string out = Folder() + "/" + r.kind.name + "." + r.kind.ext;
    if (in.empty() || !Shell(Replace(Replace(r.command, "$in", in), "$out", out))) return std::string();
    made[name] = out;
    return out;
  }
  ADD_FAILURE() << "no song kind " << name;
  return std::string();
}

}  // namespace vexalo::test

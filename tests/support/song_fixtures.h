// Songs of every format the editor opens, made at test time with sox and ffmpeg from one
// pattern: a loud 440 Hz tone, a silent second and the tone again, one second each (the right
// channel of a stereo song carries 660 Hz). Made once per test process in a folder of its own.
#pragma once

#include <string>
#include <vector>

namespace vexalo::test {

struct SongKind {
  const char* name;      // "flac16", ... (also the file's base name)
  const char* ext;       // the file's extension
  int rate;              // the file's sample rate
  int channels;
  int songRate;          // the rate the editor stores it at
  bool lossy;
  const char* facts;     // what status pane 1 shows
};

// Every kind, one per format and sample layout.
const std::vector<SongKind>& SongKinds();
const SongKind& SongKindNamed(const std::string& name);

// The song of that kind (made on first use); "" with a test failure when the tools fail.
std::string SongPath(const std::string& name);

// Seconds of each part of the pattern and the tone's amplitude.
inline constexpr int kPatternParts = 3;
inline constexpr double kToneAmplitude = 0.5;

// Runs a shell command line; true when it exits 0. Its output goes to `output` when given.
bool Shell(const std::string& command, std::string* output = nullptr);

}  // namespace vexalo::test

// Reading the tags of many files in-process, through the song-tag reader (the frame walk and
// TagLib's frame classes) as MP3 open reads them: time per file, no process start-up.
// Usage: bench_tags_read FILE...
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tags/song_tags.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_tags_read FILE...\n");
    return 2;
  }
  const std::vector<std::string> files(argv + 1, argv + argc);
  std::size_t titled = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& file : files) {
    vexalo::SongTagReading reading;
    if (vexalo::ReadSongTags(file, reading, vexalo::TagTextOptions{}) && !reading.fields.Text(vexalo::kTagTitle).empty())
      ++titled;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu files (%zu with a title) in %.3f s: %.1f us a file\n", files.size(), titled, seconds,
              seconds * 1e6 / static_cast<double>(files.size()));
  return titled == files.size() ? 0 : 1;
}

// The songs of a music folder: every file under it (through folders and symbolic links, each
// folder once) whose name says it may be a song of a family the song file port opens. What cannot
// be walked is named, and the walk goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vexalo {

struct WalkProblem {
  std::string path;
  std::string why;
};

struct SongList {
  std::vector<std::string> songs;     // in name order, folder by folder
  std::vector<WalkProblem> problems;  // folders that cannot be read, symbolic link loops, ...
};

// `root` is a song (taken whatever its name) or a folder.
SongList FindSongs(const std::string& root);

// Whether a file's name carries one of the song families' extensions (any letter case).
bool HasSongExtension(const std::string& name);

}  // namespace vexalo

/*
 * Walks a root path depth first, keeping the paths of files whose names carry a song extension and
 * recording what cannot be walked without stopping. FindSongs trims the root, stats it, and either
 * takes a non-folder root as a song or hands a folder to Walker::Folder. Folder and Entry call
 * each other: Folder lists and sorts one folder's names, and Entry stats each one, following
 * links, then descends into it or keeps it. Walker's set of device and inode pairs lasts for the
 * whole walk, so each folder is entered at most once.
 */
#include "players/song_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "songfile/song_file.h"

namespace vexalo {

namespace {

struct Walker {
  SongList& out;
  std::set<std::pair<dev_t, ino_t>> seen;  // folders entered, so a link back is one loop, not many

  void Folder(const std::string& path, const struct stat& st) {
    // insert's second member is false for any folder reached a second time, including the root
    // reached back through a link, so that folder is reported and not descended.
    if (!seen.insert({st.st_dev, st.st_ino}).second) {
      out.problems.push_back({path, "a symbolic link loop: this folder was walked already"});
      return;
    }
    DIR* dir = ::opendir(path.c_str());
    if (!dir) {
      out.problems.push_back({path, std::string("the folder cannot be read: ") + std::strerror(errno)});
      return;
    }
    std::vector<std::string> names;
    // All names are read and the stream is closed before recursing, so only one directory stream
    // is open at a time, however deep the walk goes.
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    // Plain byte order: "B.mp3" sorts before "a.mp3" because uppercase letters come before
    // lowercase ones.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) Entry(path + "/" + name, name);
  }

  void Entry(const std::string& path, const std::string& name) {
    struct stat st;
    // stat follows links, so a link to a folder is descended, and a link to a file is judged by
    // the link's own name.
    if (::stat(path.c_str(), &st) != 0) {
      // Saved first because the lstat below may overwrite errno.
      const int error = errno;
      struct stat link;
      // Only a failing symbolic link gets the loop or dangling wording, and a dangling link is
      // reported only when its name looks like a song.
      if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (error == ELOOP) {
          out.problems.push_back({path, "a symbolic link loop"});
        } else if (HasSongExtension(name)) {
          out.problems.push_back({path, std::string("a symbolic link to nothing: ") + std::strerror(error)});
        }
      } else if (HasSongExtension(name)) {
        out.problems.push_back({path, std::strerror(error)});
      }
      return;
    }
    if (S_ISDIR(st.st_mode)) {
      Folder(path, st);
    } else if (HasSongExtension(name)) {
      out.songs.push_back(path);  // a FIFO or device is named when it is checked, never read
    }
  }
};

}  // namespace

bool HasSongExtension(const std::string& name) {
  // The extension is the text after the last dot: "Track.MP3" gives "mp3" after lowering, and
  // ".mp3" gives "mp3" too.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  // Casting to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const SongFileFamily* family : SongFileFamilies())
    for (const std::string& known : family->Extensions())
      if (ext == known) return true;
  return false;
}

SongList FindSongs(const std::string& root) {
  SongList out;
  Walker walker{out, {}};
  struct stat st;
  std::string path = root;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (::stat(path.c_str(), &st) != 0) {
    // Reported under the root as it was given, before trimming.
    out.problems.push_back({root, std::strerror(errno)});
  } else if (S_ISDIR(st.st_mode)) {
    walker.Folder(path, st);
  } else {
    // A non-folder root is kept without asking HasSongExtension.
    out.songs.push_back(path);
  }
  return out;
}

}  // namespace vexalo

// What check and export share on the command line: the --player and --jobs options and the
// progress line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "players/player_profiles.h"

namespace vexalo::cli {

// Takes every --player NAME (none: the players chosen in the window, RememberedPlayers). False
// with `error` for an unknown name.
bool TakePlayers(std::vector<std::string>& args, PlayerSet& players, std::string& error);
// The players last exported for in the window (the players.chosen setting of the user's settings
// file); every player when none were chosen or the setting does not read as player names.
PlayerSet RememberedPlayers();
// Takes --jobs N (1 to 64; default 1). False with `error` otherwise.
bool TakeJobs(std::vector<std::string>& args, int& jobs, std::string& error);

// "checking 12/2000" on standard error, over itself, when standard error is a terminal.
class ProgressLine {
 public:
  explicit ProgressLine(const char* verb);
  void Show(std::size_t done, std::size_t count);
  void Clear();

 private:
  const char* m_verb;
  bool m_terminal;
  bool m_shown = false;
};

}  // namespace vexalo::cli

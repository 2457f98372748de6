// The words of a check: per song what each player shows and each problem with its fix, and the
// summary table of a batch. The command line prints them; the window shows the same text.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "players/lyrics_check.h"

namespace vexalo {

// "music/a.mp3 (MP3, 3:05.20)", a line per player checked, a line per problem.
std::string SongReportText(const SongCheck& song);

struct CheckSummary {
  std::size_t songs = 0, withLyrics = 0, lineSynced = 0, wordSynced = 0, problems = 0, badInput = 0;
  std::array<std::size_t, kPlayerCount> shows{}, troubled{};  // songs a player shows / has a problem with
  PlayerSet players = 0;
  void Add(const SongCheck& song);
  // The summary table.
  std::string Table() const;
};

}  // namespace vexalo

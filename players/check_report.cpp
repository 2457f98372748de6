/*
 * Turns check results into text. SongReportText writes the song's heading, then one line per
 * checked player in PlayerProfiles order saying which copy it shows and how, then one line per
 * problem. CheckSummary::Add folds songs into counts, and Table prints them, listing only players
 * that some added song was checked for.
 */
#include "players/check_report.h"

#include <cstdio>

namespace vexalo {

namespace {

// Text at or past the width is returned unchanged, so a long title pushes the rest of its line
// right.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string SongReportText(const SongCheck& song) {
  std::string out = song.path;
  // An unread song gets this one line and no player or problem lines.
  if (!song.error.empty()) return out + ": " + song.error + "\n";
  out += " (" + song.family;
  if (song.lengthMillis) out += ", " + StampText(*song.lengthMillis);
  out += ")\n";
  for (const PlayerProfile& profile : PlayerProfiles()) {
    if (!(song.players & PlayerBit(profile.player))) continue;
    out += "  " + Padded(profile.title, 13);
    // shows holds an index into copies, or a negative value when the player shows none of them.
    const int shown = song.shows[static_cast<std::size_t>(profile.player)];
    if (shown < 0) {
      out += "nothing\n";
      continue;
    }
    const LyricsCopy& copy = song.copies[static_cast<std::size_t>(shown)];
    if (!copy.lookedInto) {
      out += copy.label + " (too large for lyrics, not read)\n";
      continue;
    }
    out += std::to_string(copy.lines) + (copy.lines == 1 ? " line" : " lines");
    if (copy.words != 0) out += ", " + std::to_string(copy.words) + (copy.words == 1 ? " word time" : " word times");
    if (copy.Timed() && profile.showsTimes) {
      // Stamps need not be in time order, so the span shown is the minimum and the maximum over
      // all of them.
      std::uint32_t first = copy.stamps.front(), last = copy.stamps.front();
      for (std::uint32_t s : copy.stamps) {
        first = std::min(first, s);
        last = std::max(last, s);
      }
      out += " " + StampText(first) + " to " + StampText(last);
    } else if (copy.Timed()) {
      // A player that shows no times, given a timed copy, shows its stamps or markup literally;
      // the document kind picks the wording.
      out += copy.document == LyricsDocumentKind::kLrc ? " untimed (shows the stamps as text)"
                                                       : " untimed (shows the markup as text)";
    } else {
      out += " untimed";
    }
    out += " from " + copy.label + "\n";
  }
  // Each problem line reads like "  problem offset: WHAT [PLAYERS]; fix: FIX", with " (by hand)"
  // added when the problem is not fixable.
  for (const CheckProblem& problem : song.problems)
    out += std::string("  problem ") + ProblemCode(problem.kind) + ": " + problem.what + " [" +
           PlayerTitles(problem.players) + "]; fix: " + problem.fix + (problem.fixable ? "" : " (by hand)") + "\n";
  return out;
}

void CheckSummary::Add(const SongCheck& song) {
  // Unread songs count only in badInput, never in songs or in any per-player tally.
  if (!song.error.empty()) {
    ++badInput;
    return;
  }
  ++songs;
  players |= song.players;
  if (song.HasLyrics()) ++withLyrics;
  if (song.LineSynced()) ++lineSynced;
  if (song.WordSynced()) ++wordSynced;
  if (!song.problems.empty()) ++problems;
  // troubled counts a song at most once per player: the break stops at the first problem naming
  // that player.
  for (int p = 0; p < kPlayerCount; ++p) {
    if (song.shows[static_cast<std::size_t>(p)] >= 0) ++shows[static_cast<std::size_t>(p)];
    for (const CheckProblem& problem : song.problems)
      if (problem.players & PlayerBit(static_cast<Player>(p))) {
        ++troubled[static_cast<std::size_t>(p)];
        break;
      }
  }
}

std::string CheckSummary::Table() const {
  char line[160];
  std::string out;
  std::snprintf(line, sizeof line,
                "songs %zu, with lyrics %zu, line-synced %zu, word-synced %zu, with problems %zu, not read %zu\n", songs,
                withLyrics, lineSynced, wordSynced, problems, badInput);
  out += line;
  out += "player        shows lyrics  problems\n";
  for (const PlayerProfile& profile : PlayerProfiles()) {
    if (!(players & PlayerBit(profile.player))) continue;
    const auto p = static_cast<std::size_t>(profile.player);
    std::snprintf(line, sizeof line, "%-13s %12zu  %8zu\n", profile.title, shows[p], troubled[p]);
    out += line;
  }
  return out;
}

}  // namespace vexalo

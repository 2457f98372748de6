#include "commands/player_commands.h"

#include "commands/command_support.h"
#include "commands/lyrics_file_commands.h"
#include "common/shared_state.h"
#include "players/check_report.h"
#include "players/player_export.h"

namespace vexalo {

std::string CheckOpenSongText(PlayerSet players) {
  if (CurrentMp3Path.empty()) return "No song is open.";
  return SongReportText(CheckSong(CurrentMp3Path, players));
}

bool ExportOpenSong(PlayerSet players, std::string& report) {
  if (CurrentMp3Path.empty()) {
    report = "No song is open.";
    return false;
  }
  ExportLyrics lyrics;
  if (!CaptureLyrics(lyrics.editorText)) {
    report = "The lyrics are longer than the editor holds; nothing was written.";
    return false;
  }
  if (lyrics.editorText.empty()) {
    report = "The editor holds no lyrics; nothing was written.";
    return false;
  }
  lyrics.tags = LastLrcTags;
  // The editor's lyrics are the user's choice: a place of other lyrics is kept beside the song
  // before it is written.
  const ExportReport done = ExportForPlayers(CurrentMp3Path, lyrics, players, OtherLyrics::kKeepAndWrite);
  report = done.Text();
  if (report.empty()) report = PlayerTitles(players) + " read nothing of this kind of song.\n";
  return !done.Failed();
}

}  // namespace vexalo

#include "commands/mp3_open_command.h"

#include <optional>
#include <string>
#include <string_view>

#include "commands/command_support.h"
#include "commands/lyrics_file_commands.h"
#include "commands/text_commands.h"
#include "commands/time_adjust.h"
#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/shared_state.h"
#include "common/view_port.h"
#include "common/worker.h"
#include "decode/decode_worker.h"
#include "playback/pointing.h"
#include "songfile/song_file.h"
#include "sync/sync_table.h"
#include "tags/tag_editor_logic.h"
#include "tags/tag_fields.h"

namespace vexalo {

namespace {

std::function<void()> g_waitPump;
const SongFileTexts* g_openTexts = nullptr;

}  // namespace

const SongFileTexts& OpenSongTexts() {
  if (!g_openTexts) {
    // Before any song: the texts of the family that takes whatever no other does (MP3).
    static const SongFileTexts& first = SongFileFamilies().back()->Make(std::string())->Texts();
    return first;
  }
  return *g_openTexts;
}

void SetOpenWaitPump(std::function<void()> pump) { g_waitPump = std::move(pump); }

void ClearSongReadouts(ViewPort& view) {
  PlayTime.Store(TimeMark{});
  WindowStart.Store(TimeMark{});
  for (SharedText* text : {&StartTimeText, &ProgressText, &EndTimeText, &WindowStartText, &WindowEndText, &PlayTimeText,
                           &CursorTimeText, &LyricPanelText})
    text->Clear();
  view.SetStatusText(kPaneSongFacts, std::string());
  // The new song's drawing must not take over a cursor time from the mouse's last place.
  OnMouseMove(-1, -1);
}

void OnMp3FileOpen() {
  ViewPort* view = ActiveView.load();
  if (!view) return;
  FileDialogRequest request;
  request.title = kMp3OpenTitle;
  request.filter = SongOpenFilter();
  request.folder = CurrentMp3Folder;  // where the last song was
  TransportCommand.store(kCmdStop);
  RepaintView();
  std::optional<FileChoice> choice = view->FileDialog(request);
  if (!choice) return;
  // Only a file that will open may take the place of the song and lyrics open now; its family is
  // told by its content.
  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(choice->path, why);
  if (!song) {
    TellUserWhy(kNotMp3Message, "'" + choice->name + "': it cannot be read: " + why);
    return;
  }
  if (!song->Check(why)) {
    TellUserWhy(song->RefusalText(), "'" + choice->name + "': " + why);
    return;
  }
  if (!PromptSaveText()) return;

  view->SetSliderPos(0);
  view->EnableSlider(false);
  CurrentMp3Path = choice->path;
  SyncSourcePath = choice->path;
  CurrentMp3Name = choice->name;
  CurrentMp3Folder = FolderOfChoice(choice->path, choice->name);
  g_openTexts = &song->Texts();

  // A worker told to stop may still be finishing its last chunk or frame; the new job must not
  // start under it.
  WaitForWorker(g_waitPump);
  ClearSongReadouts(*view);
  song->StartDecode(why);
  TransportCommand.store(kCmdNone);
  view->SetTitle(std::string(kProductTitle) + kTitleSeparator + CurrentMp3Name);

  LyricPanelFresh.store(0);
  PlayerState.store(kStateOpening);
  ProgressMillis.store(0);
  ColumnBytes.store(0);
  CursorOffset.store(0);
  PlayPosBytes.store(0);
  SliderPos.store(0);
  Rect placeholder = view->ControlRect(kIdcWaveArea);
  WaveRect = Rect{placeholder.left, placeholder.top, placeholder.right - 5, placeholder.bottom};

  StoreLyrics(std::string());
  LastLrcTags = LrcTags{};
  view->SetEditorText(std::string());
  view->SetControlText(kIdcAdjustPreview, std::string());
  view->SetControlText(kIdcSideTime, std::string());
  ResetAdjustFields(*view);

  SongTagReading tags;
  if (!song->ReadTags(tags, TagTextOptionsFromSettings(), why)) {
    RepaintView();
    const bool mp3 = std::string_view(song->FamilyName()) == "MP3";
    TellUserWhy(mp3 ? kNotMp3FileText : song->Texts().openError, CannotOpenReason(CurrentMp3Path, CurrentMp3Name));
    return;
  }
  CurrentTagFields = tags.fields;
  RememberTagsAsRead(CurrentMp3Path, tags.fields);

  ResetSyncTable(1);
  // MP3 open takes LRC text from another program's USLT frame, not its plain text.
  const SongLyrics lyrics = song->ReadLyrics(false);
  if (lyrics.state == SongLyrics::State::kFound) {
    LoadSongLyrics(lyrics);
  } else if (lyrics.state != SongLyrics::State::kEmpty) {
    LoadSidecarLyrics(CurrentMp3Path);
  }

  LaunchDecodeWorker();
}

}  // namespace vexalo

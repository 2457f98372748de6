#include "commands/save_commands.h"

#include <algorithm>
#include <optional>
#include <string>

#include "commands/command_support.h"
#include "commands/lyrics_file_commands.h"
#include "commands/lyrics_recovery.h"
#include "commands/mp3_open_command.h"
#include "commands/text_commands.h"
#include "common/control_ids.h"
#include "common/repaint.h"
#include "common/safe_file.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "common/view_port.h"
#include "lyrics/lyrics_editor.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"
#include "songfile/song_file.h"
#include "syncmp3/syncmp3_file.h"

namespace vexalo {

namespace {

// The four names the open document stands on, put back when the scope ends.
class RememberedNames {
 public:
  RememberedNames()
      : m_path(CurrentMp3Path), m_source(SyncSourcePath), m_name(CurrentMp3Name), m_folder(CurrentMp3Folder) {}
  ~RememberedNames() {
    CurrentMp3Path = m_path;
    SyncSourcePath = m_source;
    CurrentMp3Name = m_name;
    CurrentMp3Folder = m_folder;
  }
  RememberedNames(const RememberedNames&) = delete;
  RememberedNames& operator=(const RememberedNames&) = delete;

 private:
  std::string m_path, m_source, m_name, m_folder;
};

}  // namespace

std::string SameSongFileText(const std::string& format) {
  return format == "MP3" ? kSameMp3Text : " Same " + format + " File Save ? ";
}

std::string SongOverwriteText(const std::string& format) {
  return format == "MP3" ? kMp3OverwriteText : " " + format + " File OverWrite ? ";
}

std::string LyricsSavedText(const std::string& name, const char* place) {
  return " Lyrics saved into " + name + " (" + place + ") ";
}

std::string NoLyricsTableQuestion(const SyncTextBytes& encoded) {
  std::string text = NoCp949FormText(encoded);
  text = text.substr(0, text.find(": save as LRC"));
  // On lines of their own: a message box does not wrap its text.
  return " " + text +
         ":\nthe lyrics table cannot hold them.\nSave the SYLT and USLT frames without the lyrics table ?\n"
         "Players that read only the lyrics table then show no lyrics;\n"
         "Rockbox, Navidrome, Gramophone and players that read USLT show them. ";
}

void OnSyncMp3FileSave() {
  ViewPort* view = ActiveView.load();
  if (!view) return;
  if (CurrentMp3Folder.empty()) {
    TellUser(kMp3NotOpenText);
    return;
  }
  TransportCommand.store(kCmdPlay);
  RepaintView();

  // The lyrics go where the family of the file they are saved with keeps them.
  const std::string source = SyncSourcePath;
  std::string why;
  std::unique_ptr<SongFile> song = source.empty() ? nullptr : SongFileForWriting(source);
  const SongFileTexts& texts = song ? song->Texts() : OpenSongTexts();
  // Only the lyrics table holds the SyncText form (CP949): lyrics it cannot hold are asked about
  // before any dialog, and may go into SYLT and USLT alone.
  const bool table = !song || song->KeepsLyricsTable();
  bool withoutTable = false;
  if (table) {
    std::string lyrics;
    if (CaptureLyrics(lyrics)) {
      const SyncTextBytes encoded = EncodeSyncText(lyrics);
      if (encoded.unencodable != 0) {
        const LyricsFramesChoice frames = SettingsLyricsFrames();
        if (!song || (!frames.sylt && !frames.uslt)) {
          TellUser(NoCp949FormText(encoded));
          return;
        }
        if (!AskUser(NoLyricsTableQuestion(encoded))) return;
        withoutTable = true;
      }
    }
  }
  FileDialogRequest request;
  request.save = true;
  request.title = texts.saveTitle;
  request.filter = texts.saveFilter;
  request.folder = CurrentMp3Folder;
  request.proposedName = CurrentMp3Name;
  std::optional<FileChoice> choice = view->FileDialog(request);
  if (!choice) return;
  std::string destination = choice->path;
  CurrentMp3Name = choice->name;
  const std::string extension = song ? song->SaveExtension() : std::string(".mp3");
  if (!HasExtension(destination, extension)) destination += extension;

  CurrentMp3Path = source;
  // The same file under another spelling (a relative path, a hard link) is the same file too.
  bool inPlace = false;
  if (!source.empty() && (destination == source || SameFile(destination, source))) {
    if (!AskUser(SameSongFileText(song ? song->FormatName() : "MP3"))) return;
    inPlace = true;
  }

  // The other families (and an MP3 saved without the table) keep the editor's UTF-8 as it is,
  // every character.
  std::string editorLyrics, stored;
  if (table && !withoutTable) {
    if (!CaptureSyncTextLyrics(editorLyrics, stored)) return;
  } else {
    if (!CaptureLyrics(editorLyrics)) {
      TellUser(kTextSizeOver);
      return;
    }
    StoreLyrics(editorLyrics);
  }
  if (withoutTable) {
  } else if (table && !stored.empty()) {
    std::string error;
    BuildSyncBlock(stored, error);
    if (!error.empty()) {
      TellUser(error);
      return;
    }
  } else if (table) {
    std::fill(std::begin(SyncBlockBuffer), std::end(SyncBlockBuffer), 0);
  }

  if (!song) {
    TellUser(texts.openError);
    return;
  }
  if (FileExists(destination) && !AskUser(SongOverwriteText(song->FormatName()))) return;

  // The writer refuses a read-only source in place and a read-only destination, which a rename
  // would otherwise replace behind the user's back.
  SongLyricsSave lyrics;
  lyrics.editorText = editorLyrics;
  lyrics.tags = LastLrcTags;
  lyrics.enhanced = UserSettings().Bool(kSettingEnhancedLyricsFields);
  lyrics.frames = SettingsLyricsFrames();
  if (table && !withoutTable) lyrics.table = std::span<const unsigned char>(SyncBlockBuffer, kSyncBlockBytes);
  lyrics.withoutTable = withoutTable;
  switch (song->SaveLyrics(lyrics, destination, inPlace, &why, nullptr)) {
    case SongSaveResult::kSaved:
      if (inPlace && table && !withoutTable) ParseSyncBlock(kSyncMagic, SyncBlockBuffer);
      LyricsRecovery::Saved(source);
      WriteSidecarLrc(destination, editorLyrics);
      view->SetStatusNameText(kPanePrompt, LyricsSavedText(destination.substr(destination.find_last_of('/') + 1), song->LyricsPlace()));
      break;
    case SongSaveResult::kReadOnly:
      TellUserWhy(texts.readOnly, why);
      break;
    case SongSaveResult::kOpenError:
      TellUserWhy(texts.openError, why);
      break;
    case SongSaveResult::kTooLarge:
      TellUserWhy(texts.tooLarge, why);
      break;
    default:
      TellUserWhy(texts.writeError, why);
      break;
  }
}

void OnMp3PlusTextFile() {
  ViewPort* view = ActiveView.load();
  if (!view) return;
  RememberedNames keep;
  TransportCommand.store(kCmdPlay);
  RepaintView();

  FileDialogRequest request;
  request.title = kMp3OpenTitle;
  request.filter = SongOpenFilter();
  std::optional<FileChoice> choice = view->FileDialog(request);
  if (!choice) return;
  CurrentMp3Path = choice->path;
  SyncSourcePath = choice->path;
  CurrentMp3Name = choice->name;
  CurrentMp3Folder = FolderOfChoice(choice->path, choice->name);
  OnSyncMp3FileSave();
}

}  // namespace vexalo

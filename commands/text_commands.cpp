#include "commands/text_commands.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "commands/command_support.h"
#include "commands/lyrics_file_commands.h"
#include "commands/lyrics_recovery.h"
#include "common/control_ids.h"
#include "common/input_file.h"
#include "common/repaint.h"
#include "common/safe_file.h"
#include "common/shared_state.h"
#include "common/text_codec.h"
#include "common/text_encoding.h"
#include "common/view_port.h"
#include "lyrics/lyrics_editor.h"
#include "songfile/song_file.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"

namespace vexalo {

namespace {

// Reads at most `most` bytes; `whole` tells whether that was the whole file. False, with `why`
// set, when the file cannot be opened or read, or is not a regular file.
bool ReadTextFile(const std::string& path, std::size_t most, std::string& out, bool& whole, std::string& why) {
  whole = false;
  std::uint64_t size = 0;
  if (!ReadInputFile(path, most, out, size, why)) return false;
  whole = size <= most;
  return true;
}

// The encoding chosen in the last Text Open dialog; the save prompt reads the file back the
// same way.
EncodingChoice g_textEncoding = EncodingChoice::Automatic;

}  // namespace

std::string TextOpenReadAsText(TextEncoding encoding) {
  return std::string(" Read as ") + EncodingName(encoding) + " ";
}

std::string TextOpenCodeErrorText(const DecodedText& read) {
  char buf[256];
  const bool units = read.encoding == TextEncoding::Utf16Le || read.encoding == TextEncoding::Utf16Be ||
                     read.encoding == TextEncoding::Utf32Le || read.encoding == TextEncoding::Utf32Be;
  std::snprintf(buf, sizeof buf,
                units ? " Text File Code Error: %zu places are not %s, the first at line %zu, column %zu; they show as ? !!! "
                      : " Text File Code Error: %zu bytes are not %s, the first at line %zu, column %zu; they are kept as"
                        " they are !!! ",
                read.invalid, EncodingName(read.encoding), read.firstInvalid.line, read.firstInvalid.column);
  return buf;
}

std::string PanelWillNotFollowText(const std::string& blockError) {
  if (blockError == kTextDataError999)
    return blockError + " The lyric panel will not follow these lyrics: they are too long for one"
                        " SyncTable block.";
  return blockError +
         " The lyric panel will not follow these lyrics: they must begin with a time tag, and no"
         " group may pass 512 bytes.";
}

namespace {

// Loads a chosen text file into the editor; false, with the editor and the remembered names as
// they were and the user told why, when it cannot be loaded.
bool LoadTextFile(ViewPort& view, const std::string& path, const std::string& name) {
  // The names go with the lyrics, before any message about them.
  auto takeNames = [&] {
    TextFilePath = path;
    TextFileName = name;
    view.SetControlNameText(kIdcGroupFrame, "< " + TextFileName + " >");
  };
  if (HasExtension(path, ".lrc")) return OpenLrcFile(path, std::nullopt, g_textEncoding, takeNames);
  if (HasExtension(path, ".srt")) return OpenSrtFile(path, g_textEncoding, takeNames);
  if (HasExtension(path, ".ttml")) return OpenCueFile(path, CueFileKind::kTtml, g_textEncoding, takeNames);
  if (HasExtension(path, ".ass")) return OpenCueFile(path, CueFileKind::kAss, g_textEncoding, takeNames);
  std::string raw, why;
  bool whole = false;
  if (!ReadTextFile(path, kEditorCapacity, raw, whole, why)) {
    TellUserWhy(kTextOpenErrorText, "cannot open '" + name + "': " + why);
    return false;
  }
  if (whole && IsLrcText(path, raw)) return OpenLrcFile(path, std::move(raw), g_textEncoding, takeNames);
  LoadedSyncText loaded;
  if (whole) loaded = LoadSyncText(raw, g_textEncoding);
  if (!whole || !loaded.fits) {
    TellUserWhy(" " + FileSizeOverText() + " ",
                "'" + name + "' is too large: the editor holds at most " + std::to_string(kMaxEditorTextBytes) +
                    " bytes of lyrics");
    return false;
  }
  StoreLyrics(loaded.text);
  view.SetEditorText(loaded.text);
  NoteLyricsAsLoaded(loaded.text);
  LastLrcTags = LrcTags{};
  takeNames();
  view.SetStatusText(kPanePrompt, TextOpenReadAsText(loaded.read.encoding));
  if (loaded.read.invalid != 0) TellUser(TextOpenCodeErrorText(loaded.read));
  return true;
}

}  // namespace

void OnTextOpen() {
  ViewPort* view = ActiveView.load();
  if (!view) return;
  if (!PromptSaveText()) return;
  TransportCommand.store(kCmdPlay);
  RepaintView();

  FileDialogRequest request;
  request.title = kTextOpenTitle;
  request.filter = kTextOpenFilter;
  request.folder = CurrentMp3Folder;
  request.choiceLabel = kTextEncodingLabel;
  request.choices.assign(std::begin(kTextEncodingChoices), std::end(kTextEncodingChoices));
  request.choice = static_cast<int>(g_textEncoding);
  std::optional<FileChoice> choice = view->FileDialog(request);
  if (!choice) return;
  if (choice->choice >= 0 && choice->choice < static_cast<int>(std::size(kTextEncodingChoices)))
    g_textEncoding = static_cast<EncodingChoice>(choice->choice);
  // The names change only with the lyrics: a refused file is not the one the next save proposes.
  LoadTextFile(*view, choice->path, choice->name);
}

bool DroppedFileIsLyrics(const std::string& path) {
  std::string why;
  std::unique_ptr<SongFile> song = OpenSongFile(path, why);
  if (!song) return false;
  // The MP3 family takes whatever no other does: a song only when MPEG audio is in it.
  if (std::string_view(song->FamilyName()) != "MP3" || song->HoldsSong(why)) return false;
  std::string head;
  std::uint64_t size = 0;
  if (!ReadInputFile(path, 65536, head, size, why)) return false;
  // Text: UTF-16 with its byte-order mark, or bytes without a zero among them.
  const bool utf16 = head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
  return utf16 || head.find('\0') == std::string::npos;
}

void OpenLyricsFile(const std::string& path) {
  ViewPort* view = ActiveView.load();
  if (!view) return;
  if (!PromptSaveText()) return;
  TransportCommand.store(kCmdPlay);
  RepaintView();
  const std::size_t slash = path.find_last_of('/');
  LoadTextFile(*view, path, slash == std::string::npos ? path : path.substr(slash + 1));
}

std::string ProposedTextName(const std::string& textName, const std::string& songName, int filterIndex) {
  auto stem = [](const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  };
  const std::string base = !textName.empty() ? stem(textName) : stem(songName);
  if (base.empty()) return std::string();
  return base + SaveTypeExtension(SaveTypeOfChoice(filterIndex, textName));
}

void OnTextSave() {
  ViewPort* view = ActiveView.load();
  if (!view) return;
  TransportCommand.store(kCmdPlay);
  RepaintView();

  FileDialogRequest request;
  request.save = true;
  request.title = kTextSaveTitle;
  request.filter = kTextSaveFilter;
  request.folder = CurrentMp3Folder;
  request.filterIndex = SaveFilterIndexFor(TextFileName);
  request.proposedName = ProposedTextName(TextFileName, CurrentMp3Name, request.filterIndex);
  std::optional<FileChoice> choice = view->FileDialog(request);
  if (!choice) return;
  TextFilePath = choice->path;
  TextFileName = choice->name;
  view->SetControlNameText(kIdcGroupFrame, std::string(" ") + " - " + TextFileName);
  if (LyricsSaveType type = SaveTypeOfChoice(choice->filterIndex, TextFilePath); type != LyricsSaveType::kSyncText) {
    if (!HasExtension(TextFilePath, SaveTypeExtension(type))) TextFilePath += SaveTypeExtension(type);
    SaveLyricsFile(TextFilePath, type);
    return;
  }
  if (!HasExtension(TextFilePath, ".snc")) TextFilePath += ".snc";

  std::string lyrics, stored;
  if (!CaptureSyncTextLyrics(lyrics, stored)) return;
  if (stored.empty()) {
    TellUser(kTextErrorText);
    return;
  }
  if (FileExists(TextFilePath) && !AskUser(kTextOverwriteText)) return;

  AtomicFileWriter writer;
  bool written = !IsReadOnlyFile(TextFilePath) && writer.Open(TextFilePath) &&
                 writer.Write(stored.data(), stored.size()) && writer.Commit();
  if (!written) {
    TellUser(kTextSaveErrorText);
    return;
  }
  LyricsRecovery::Saved(CurrentMp3Path);

  // The block is built aside, so lyrics that cannot become a block leave no stale table behind.
  ResetSyncTable(1);
  std::array<unsigned char, kSyncBlockBytes> block{};
  std::string error;
  BuildSyncBlock(stored, block, error);
  if (block[0] != 0) {
    std::copy(block.begin(), block.end(), SyncBlockBuffer);
    if (ParseSyncBlock(kSyncMagic, SyncBlockBuffer) == 1) LyricPanelFresh.store(0);
  }
  if (!error.empty()) view->SetStatusText(kPanePrompt, PanelWillNotFollowText(error));
}

bool CaptureSyncTextLyrics(std::string& editor, std::string& stored) {
  if (!CaptureLyrics(editor)) {
    TellUser(kTextSizeOver);
    return false;
  }
  const SyncTextBytes encoded = EncodeSyncText(editor);
  if (encoded.unencodable != 0) {
    // Nothing is written: CP949 would have to drop or change those characters.
    TellUser(NoCp949FormText(encoded));
    return false;
  }
  if (encoded.tooLong) {
    TellUser(kTextSizeOverText);
    return false;
  }
  stored = encoded.bytes;
  StoreLyrics(editor);
  return true;
}

namespace {
// The lyrics as a song or a file last gave them to the editor (nothing: none since the start).
std::optional<std::string> g_lyricsAsLoaded;
}  // namespace

void NoteLyricsAsLoaded(const std::string& editorText) { g_lyricsAsLoaded = editorText; }

bool LyricsMatchTextFile() {
  if (!ActiveView.load()) return false;
  std::string lyrics;
  const bool whole = CaptureLyrics(lyrics);
  // Not changed since they were loaded: nothing to lose.
  if (whole && g_lyricsAsLoaded && lyrics == *g_lyricsAsLoaded) return true;
  if (TextFilePath.empty()) return false;
  // An LRC or SRT file just read or saved: its bytes are no stored form to compare with.
  if (whole && LyricsFileUnchanged(TextFilePath, lyrics)) return true;
  std::string raw, why;
  bool wholeFile = false;
  if (ReadTextFile(TextFilePath, kEditorCapacity, raw, wholeFile, why)) {
    if (whole && wholeFile) {
      const SyncTextBytes stored = EncodeSyncText(lyrics);
      if (stored.Ok() && stored.bytes == UpToZero(raw)) return true;
      // Also unchanged: the text as Text Open would load this file (six-digit tags expanded,
      // read in its encoding).
      const LoadedSyncText loaded = LoadSyncText(raw, g_textEncoding);
      if (loaded.fits && loaded.text == lyrics) return true;
    }
  }
  return false;
}

bool PromptSaveText() {
  if (!ActiveView.load() || LyricsMatchTextFile()) return true;
  std::string lyrics;
  CaptureLyrics(lyrics);
  if (lyrics.empty()) return true;
  switch (AskUserOrCancel(kTextSavePromptText)) {
    case Answer::Yes:
      // Saved means the file now holds these lyrics: a cancelled dialog or a failed write is no save.
      OnTextSave();
      return LyricsMatchTextFile();
    case Answer::No:
      return true;
    default:
      return false;
  }
}

}  // namespace vexalo

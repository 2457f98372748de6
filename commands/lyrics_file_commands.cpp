/*
 * Opens and saves lyrics files for the editor. An LRC, SRT, TTML or ASS file is read whole and
 * converted to editor form. If it fits the editor's size, it is put into both LyricsTextBuffer and
 * the editor, and status pane 0 reports the read's encoding and warnings. Saving captures the
 * editor, converts it to the chosen format and checks that the encoding can hold it. It then asks
 * before overwriting and writes through AtomicFileWriter. LastLrcTags carries an LRC file's tags
 * from open to save. g_lastLyricsFile remembers the path and text last read or written, for
 * LyricsFileUnchanged.
 */
#include "commands/lyrics_file_commands.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "commands/command_support.h"
#include "commands/live_lyric_panel.h"
#include "commands/lyrics_recovery.h"
#include "commands/text_commands.h"
#include "common/control_ids.h"
#include "common/input_file.h"
#include "common/safe_file.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "common/view_port.h"
#include "lyrics/lyrics_editor.h"
#include "sync/ass_format.h"
#include "sync/lrc_file.h"
#include "sync/lyrics_file_text.h"
#include "sync/srt_format.h"
#include "sync/ttml_format.h"
#include "common/text_chars.h"
#include "sync/sync_table.h"
#include "sync/sync_text.h"
#include "syncmp3/frame_lyrics.h"
#include "syncmp3/lyrics_frames.h"

namespace vexalo {

// Set by OpenLrcFile and LoadSongLyrics, reset by cue opens and Editor Clear, and written back by
// every LRC save and the sidecar LRC.
LrcTags LastLrcTags;

namespace {

// LRC files far past the editor's size are still read whole, to tell exactly how big their
// lyrics are and which line is bad; beyond this only the file's size is told.
constexpr std::size_t kMostLrcFileBytes = 64u << 20;

// One choice of the save dialog's filter. Its position in kSaveFilterEntries is the dialog's
// filter index.
struct SaveFilterEntry {
  LyricsSaveType type;
  const char* extension;
};
// In the order of kTextSaveFilter.
constexpr SaveFilterEntry kSaveFilterEntries[] = {
    {LyricsSaveType::kSyncText, ".snc"},     {LyricsSaveType::kLrc, ".lrc"},
    {LyricsSaveType::kEnhancedLrc, ".lrc"},  {LyricsSaveType::kLrcCp949, ".lrc"},
    {LyricsSaveType::kEnhancedLrcCp949, ".lrc"}, {LyricsSaveType::kSrt, ".srt"},
    {LyricsSaveType::kTtml, ".ttml"},        {LyricsSaveType::kAss, ".ass"},
};

// The lyrics file the editor's text last came from or went to, and that text.
struct LyricsFileMark {
  std::string path;
  std::string lyrics;
};
// Updated after every successful open and save. LyricsFileUnchanged compares against it.
LyricsFileMark g_lastLyricsFile;

std::string WithCount(const char* format, unsigned long long n) {
  char text[160];
  // The format must take exactly one unsigned long long argument. Output is cut to 159 characters.
  std::snprintf(text, sizeof text, format, n);
  return text;
}

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// " LRC file read as UTF-8 " and the first odd line, for status pane 0.
std::string ReadStatusText(const char* kind, std::string_view bytes, TextEncoding encoding, const std::string& warnings) {
  std::string status = std::string(" ") + kind + " file read";
  // The encoding is named only when the bytes hold something other than ASCII, because ASCII bytes
  // read the same in every encoding offered.
  if (!IsAscii(bytes)) status += std::string(" as ") + ReadEncodingName(encoding);
  if (!warnings.empty()) status += ", with a warning: " + warnings;
  return status + " ";
}

// A lyrics file for the editor: read whole, or told why not.
std::optional<std::string> ReadLyricsFile(const std::string& path) {
  std::string read, why;
  std::uint64_t size = 0;
  // At most kMostLrcFileBytes are read, and size receives the file's full size.
  if (!ReadInputFile(path, kMostLrcFileBytes, read, size, why)) {
    TellUserWhy(kTextOpenErrorText, "cannot open '" + path + "': " + why);
    return std::nullopt;
  }
  // A file larger than what was read passed the limit, so only its size is reported and nothing is
  // loaded.
  if (size > read.size()) {
    TellUser(WithCount(" Lyrics Size Over: the file has %llu bytes, more than the editor holds !!! ", size));
    return std::nullopt;
  }
  return read;
}

// The bytes of the text in `encoding`, or nullopt after telling the user what it cannot hold.
std::optional<std::string> FileBytesOrRefusal(const std::string& editorLyrics, const std::string& text,
                                              LyricsEncoding encoding) {
  if (encoding == LyricsEncoding::kCp949) {
    // For CP949, the editor lyrics themselves are test-encoded, and NoCp949FormText describes what
    // cannot be held.
    const SyncTextBytes check = EncodeSyncText(editorLyrics);
    if (check.unencodable != 0) {
      TellUser(NoCp949FormText(check));
      return std::nullopt;
    }
  } else if (const EncodedText check = EncodeText(editorLyrics, TextEncoding::Utf8); check.unencodable != 0) {
    char where[64];
    std::snprintf(where, sizeof where, "line %zu, column %zu", check.firstUnencodableAt.line,
                  check.firstUnencodableAt.column);
    TellUser(WithCount(" Text File Code Error: %llu bytes are no character and have no UTF-8 form, the first on ",
                       check.unencodable) + where + "; nothing was written !!! ");
    return std::nullopt;
  }
  // The check ran on the editor text, while the bytes written come from the converted file text.
  return LyricsFileBytesOf(text, encoding).bytes;
}

}  // namespace

LyricsSaveType SaveTypeOfChoice(int filterIndex, std::string_view path) {
  constexpr int entries = static_cast<int>(std::size(kSaveFilterEntries));
  // An in-range filter index decides the type. Otherwise the path's extension decides, and an
  // unknown extension defaults to kSyncText. For example, index -1 with "a.SRT" gives kSrt.
  if (filterIndex >= 0 && filterIndex < entries) return kSaveFilterEntries[filterIndex].type;
  if (HasExtension(path, ".lrc")) return LyricsSaveType::kLrc;
  if (HasExtension(path, ".srt")) return LyricsSaveType::kSrt;
  if (HasExtension(path, ".ttml")) return LyricsSaveType::kTtml;
  if (HasExtension(path, ".ass")) return LyricsSaveType::kAss;
  return LyricsSaveType::kSyncText;
}

int SaveFilterIndexFor(std::string_view name) {
  // These indices follow the order of kSaveFilterEntries: 1 is plain LRC, 5 SRT, 6 TTML and 7 ASS.
  if (HasExtension(name, ".lrc")) return 1;
  if (HasExtension(name, ".srt")) return 5;
  if (HasExtension(name, ".ttml")) return 6;
  if (HasExtension(name, ".ass")) return 7;
  return 0;
}

const char* SaveTypeExtension(LyricsSaveType type) {
  // The first entry with that type wins, so every LRC variant gets ".lrc". An unlisted type gets
  // ".snc".
  for (const SaveFilterEntry& entry : kSaveFilterEntries)
    if (entry.type == type) return entry.extension;
  return ".snc";
}

std::optional<std::uint32_t> SongMillis() {
  // A length is known only with a song in the whole or window view.
  const int state = PlayerState.load();
  if (state != kStateWholeView && state != kStateWindowView) return std::nullopt;
  // For example, 3 minutes, 5 seconds and 250 ms give 185250. A total of zero or less counts as no
  // length.
  const long long millis = (SongInfo.totalMinutes.load() * 60LL + SongInfo.totalSeconds.load()) * 1000 +
                           SongInfo.totalMillis.load();
  if (millis <= 0) return std::nullopt;
  return static_cast<std::uint32_t>(millis);
}

bool IsLrcText(std::string_view path, std::string_view bytes) {
  // The ".lrc" extension decides alone. Any other file counts as LRC when it has LRC stamps and
  // none of the stored tags.
  if (HasExtension(path, ".lrc")) return true;
  const std::string text = ReadLyricsFileText(bytes).utf8;
  return !HoldsStoredTags(text) && HasLrcStamps(text);
}

std::string FollowLyrics(const std::string& editorLyrics) {
  const PanelRebuild rebuilt = RebuildPanelTable(editorLyrics);
  // When the lyrics cannot become a table, the table is reset rather than kept, and the builder's
  // error is returned for the status pane.
  if (rebuilt.result == PanelTableResult::Kept) {
    // The table of earlier lyrics would show what these lyrics no longer say.
    ResetSyncTable(1);
    return rebuilt.error;
  }
  // An empty string means the panel follows the lyrics.
  LyricPanelFresh.store(0);
  return std::string();
}

bool OpenLrcFile(const std::string& path, std::optional<std::string> bytes, EncodingChoice choice,
                 const std::function<void()>& loaded) {
  ViewPort* view = ActiveView.load();
  if (!view) return false;
  // Given bytes are used as they are. Otherwise the file is read, and the helper has already
  // reported any failure.
  if (!bytes && !(bytes = ReadLyricsFile(path))) return false;
  LrcFileImport imported = ImportLrcFile(*bytes, kMaxEditorTextBytes, choice);
  // A import that does not fit changes nothing: the buffer, editor and tags stay as they were.
  if (!imported.fits) {
    TellUser(imported.message);
    return false;
  }
  LastLrcTags = imported.lrc.tags;
  StoreLyrics(imported.lrc.editorText);
  view->SetEditorText(imported.lrc.editorText);
  g_lastLyricsFile = {path, imported.lrc.editorText};
  // loaded runs after the editor holds the new text and before the status pane is set.
  if (loaded) loaded();
  view->SetStatusText(kPanePrompt, ReadStatusText("LRC", *bytes, imported.encoding, imported.warnings));
  // Even an import that fits may carry a message, which is shown once the text is in place.
  if (!imported.message.empty()) TellUser(imported.message);
  return true;
}

namespace {

// The result of one cue importer. ok false means nothing usable was read.
struct CueImport {
  std::string editorText;
  std::vector<LrcProblem> problems;
  bool ok = true;
};

// Reads a file of cues (SRT, TTML, ASS) into the editor; `kind` names it in the messages.
bool OpenCues(const std::string& path, const char* kind, EncodingChoice choice, const std::function<void()>& loaded,
              const std::function<CueImport(const std::string&)>& import) {
  ViewPort* view = ActiveView.load();
  if (!view) return false;
  const std::optional<std::string> bytes = ReadLyricsFile(path);
  if (!bytes) return false;
  // Decoding leans toward UTF-8 when the user made no choice.
  const DecodedText file = ReadLyricsFileText(*bytes, choice, EncodingLean::kUtf8);
  CueImport imported = import(file.utf8);
  if (!imported.ok) {
    // Only the first problem is reported; with none, the reason is "nothing to read".
    TellUserWhy(kTextOpenErrorText, "'" + path + "': " +
                                        (imported.problems.empty() ? std::string("nothing to read") : imported.problems[0].text));
    return false;
  }
  // The size is checked after conversion, since the editor form's length differs from the file's.
  if (imported.editorText.size() > kMaxEditorTextBytes) {
    char text[160];
    std::snprintf(text, sizeof text, " %s Size Over: the lyrics need %zu bytes, the editor holds %zu !!! ", kind,
                  imported.editorText.size(), kMaxEditorTextBytes);
    TellUser(text);
    return false;
  }
  // Cue files carry no LRC tags, so the previous file's tags are dropped and a later LRC save does
  // not write them.
  LastLrcTags = LrcTags{};
  StoreLyrics(imported.editorText);
  view->SetEditorText(imported.editorText);
  g_lastLyricsFile = {path, imported.editorText};
  if (loaded) loaded();
  view->SetStatusText(kPanePrompt,
                      ReadStatusText(kind, *bytes, file.encoding, LrcProblemSummary(imported.problems)));
  // Undecodable bytes are reported only after the lyrics are loaded.
  if (file.invalid != 0) TellUser(TextOpenCodeErrorText(file));
  return true;
}

}  // namespace

bool OpenSrtFile(const std::string& path, EncodingChoice choice, const std::function<void()>& loaded) {
  // The SRT importer has no failure flag, so its result always counts as ok.
  return OpenCues(path, "SRT", choice, loaded, [](const std::string& text) {
    SrtImport srt = SrtToEditorForm(text);
    return CueImport{std::move(srt.editorText), std::move(srt.problems), true};
  });
}

bool OpenCueFile(const std::string& path, CueFileKind kind, EncodingChoice choice, const std::function<void()>& loaded) {
  // Any kind other than kTtml is read as ASS.
  if (kind == CueFileKind::kTtml) {
    return OpenCues(path, "TTML", choice, loaded, [](const std::string& text) {
      TtmlImport ttml = TtmlToEditorForm(text);
      return CueImport{std::move(ttml.editorText), std::move(ttml.problems), ttml.ok};
    });
  }
  return OpenCues(path, "ASS", choice, loaded, [](const std::string& text) {
    AssImport ass = AssToEditorForm(text);
    return CueImport{std::move(ass.editorText), std::move(ass.problems), ass.ok};
  });
}

void SaveLyricsFile(const std::string& path, LyricsSaveType type) {
  ViewPort* view = ActiveView.load();
  if (!view) return;
  std::string lyrics;
  // An incomplete capture is never saved, because it holds only the editor's beginning.
  if (!CaptureLyrics(lyrics)) {
    TellUser(kTextSizeOver);
    return;
  }
  if (lyrics.empty()) {
    TellUser(kTextErrorText);
    return;
  }
  std::string text;
  LyricsEncoding encoding = LyricsEncoding::kUtf8;
  switch (type) {
    case LyricsSaveType::kSrt:
      // With no song loaded, SongMillis is nullopt and EditorFormToSrt gets no song length.
      text = EditorFormToSrt(lyrics, SongMillis());
      break;
    case LyricsSaveType::kTtml:
      text = EditorFormToTtml(lyrics);
      break;
    case LyricsSaveType::kAss:
      text = EditorFormToAss(lyrics);
      break;
    case LyricsSaveType::kLrcCp949:
    case LyricsSaveType::kEnhancedLrcCp949:
      // The two CP949 types change only the encoding, then fall through to the LRC conversion.
      encoding = LyricsEncoding::kCp949;
      [[fallthrough]];
    default: {
      // The enhanced style is used for the two enhanced types, the plain style for all others.
      const bool enhanced = type == LyricsSaveType::kEnhancedLrc || type == LyricsSaveType::kEnhancedLrcCp949;
      text = EditorFormToLrc(lyrics, LastLrcTags, enhanced ? LrcStyle::kEnhanced : LrcStyle::kPlain);
      break;
    }
  }
  // The encoding is checked before the overwrite question, so a refused text never asks anything.
  const std::optional<std::string> file = FileBytesOrRefusal(lyrics, text, encoding);
  if (!file) return;
  if (FileExists(path) && !AskUser(kTextOverwriteText)) return;

  AtomicFileWriter writer;
  // Each step must succeed in turn, and a read-only file is refused before it is opened.
  const bool written = !IsReadOnlyFile(path) && writer.Open(path) && writer.Write(file->data(), file->size()) &&
                       writer.Commit();
  if (!written) {
    TellUser(kTextSaveErrorText);
    return;
  }
  // These steps run only after the commit.
  g_lastLyricsFile = {path, lyrics};
  LyricsRecovery::Saved(CurrentMp3Path);
  const std::string error = FollowLyrics(lyrics);
  const bool lrc = type != LyricsSaveType::kSrt && type != LyricsSaveType::kTtml && type != LyricsSaveType::kAss;
  std::string status = type == LyricsSaveType::kSrt    ? " SRT file saved"
                       : type == LyricsSaveType::kTtml ? " TTML file saved"
                       : type == LyricsSaveType::kAss  ? " ASS file saved"
                                                       : " LRC file saved as ";
  if (lrc) status += LyricsEncodingName(encoding);
  status += " ";
  // A panel error replaces the whole saved message rather than adding to it.
  if (!error.empty()) status = PanelWillNotFollowText(error);
  view->SetStatusText(kPanePrompt, status);
}

bool LoadSongLyrics(const SongLyrics& lyrics) {
  ViewPort* view = ActiveView.load();
  // Only lyrics in the kFound state are loaded.
  if (!view || lyrics.state != SongLyrics::State::kFound) return false;
  const std::string& text = lyrics.editorText;
  // Stored lyrics skip the size check, the tags, FollowLyrics and the status message, because
  // their table was already parsed when they were read.
  if (lyrics.storedText) {
    // The lyrics table was parsed as it was read.
    StoreLyrics(text);
    view->SetEditorText(text);
    NoteLyricsAsLoaded(text);
    return true;
  }
  if (text.size() > kMaxEditorTextBytes) {
    char message[200];
    // The message names the source by the first word of lyrics.from.
    std::snprintf(message, sizeof message, " %s Lyrics Size Over: they need %zu bytes, the editor holds %zu !!! ",
                  lyrics.from.substr(0, lyrics.from.find(' ')).c_str(), text.size(), kMaxEditorTextBytes);
    TellUser(message);
    return false;
  }
  StoreLyrics(text);
  view->SetEditorText(text);
  NoteLyricsAsLoaded(text);
  LastLrcTags = lyrics.tags;
  const std::string error = FollowLyrics(text);
  std::string status = " Lyrics read from the " + lyrics.from + " ";
  if (!error.empty()) status += PanelWillNotFollowText(error);
  view->SetStatusNameText(kPanePrompt, status);
  return true;
}

bool LoadSidecarLyrics(const std::string& songPath) {
  ViewPort* view = ActiveView.load();
  const std::string sidecar = SidecarLrcPath(songPath);
  if (!view || !FileExists(sidecar)) return false;
  // OpenLrcFile sets its own read status, which the sidecar status below then replaces.
  if (!OpenLrcFile(sidecar, std::nullopt)) return false;
  const std::string error = FollowLyrics(LyricsTextBuffer);
  const std::size_t slash = sidecar.find_last_of('/');
  // Only the file's name after the last '/' is shown.
  std::string status = " Lyrics read from " + sidecar.substr(slash == std::string::npos ? 0 : slash + 1) + " ";
  if (!error.empty()) status += PanelWillNotFollowText(error);
  view->SetStatusNameText(kPanePrompt, status);
  return true;
}

LyricsFramesChoice SettingsLyricsFrames() {
  const Settings& settings = UserSettings();
  LyricsFramesChoice choice;
  choice.sylt = settings.Bool(kSettingWriteSylt);
  choice.uslt = settings.Bool(kSettingWriteUslt);
  choice.key.language = LyricsLanguageOrDefault(settings.String(kSettingLyricsLanguage));
  return choice;
}

SyncMp3ExtraFrames SyncMp3LyricsFrames(const std::string& editorLyrics) {
  return LyricsFramesForSave(editorLyrics, LastLrcTags, SettingsLyricsFrames());
}

void WriteSidecarLrc(const std::string& mp3Path, const std::string& editorLyrics) {
  // Nothing is written when the setting is off or the lyrics are empty.
  if (!UserSettings().Bool(kSettingWriteSidecarLrc) || editorLyrics.empty()) return;
  const std::string path = SidecarLrcPath(mp3Path);
  // The sidecar is always plain LRC in UTF-8, whatever type the lyrics were last saved as.
  const std::string lrc = EditorFormToLrc(editorLyrics, LastLrcTags, LrcStyle::kPlain);
  const EncodedText file = LyricsFileBytesOf(lrc, LyricsEncoding::kUtf8);
  if (file.unencodable != 0) {
    TellUserWhy(kLrcSaveErrorText, std::to_string(file.unencodable) +
                                       " bytes of the lyrics are no character and have no UTF-8 form; no LRC was written");
    return;
  }
  std::string old;
  if (FileExists(path)) {
    // An existing sidecar with the same bytes is left alone without a question. A failed read
    // falls through to the overwrite question.
    if (ReadWholeFile(path, old) && old == file.bytes) return;
    if (!AskUser(kLrcOverwriteText)) return;
  }
  AtomicFileWriter writer;
  const bool written = !IsReadOnlyFile(path) && writer.Open(path) &&
                       writer.Write(file.bytes.data(), file.bytes.size()) && writer.Commit();
  if (!written) TellUser(kLrcSaveErrorText);
}

bool LyricsFileUnchanged(const std::string& path, const std::string& editorLyrics) {
  // An empty path never counts as unchanged. Both the path and the text must match the last open
  // or save.
  return !path.empty() && path == g_lastLyricsFile.path && editorLyrics == g_lastLyricsFile.lyrics;
}

}  // namespace vexalo

/*
 * Forwards the main window's notifications to the core's handlers, mostly one call each. It also
 * supplies what those handlers need from the window: the view, reached through the app's frame,
 * and whether the lyrics editor holds the focus, for key and mouse routing. Many handlers act on
 * ActiveView and do nothing while it is null. It also opens files named on the command line,
 * dropped files and recovery records, and BindCommands adds the application-level commands on top
 * of the core's own bindings.
 */
#include "app/core_calls.h"

#include <wx/app.h>
#include <wx/window.h>

#include "app/calibration_window.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "app/message_dialog.h"
#include "app/player_window.h"
#include "app/settings_window.h"
#include "app/shortcuts_window.h"
#include "app/vexalo_caption_app.h"
#include "app/vexalo_caption_view.h"
#include "commands/editor_commands.h"
#include "commands/listening_commands.h"
#include "commands/live_lyric_panel.h"
#include "commands/lyrics_recovery.h"
#include "commands/lyrics_undo.h"
#include "commands/mp3_open_command.h"
#include "commands/save_commands.h"
#include "commands/tag_editor_dialog.h"
#include "commands/text_commands.h"
#include "commands/timing_commands.h"
#include "commands/time_adjust.h"
#include "common/control_ids.h"
#include "common/shared_state.h"
#include "form/command_bindings.h"
#include "form/command_registry.h"
#include "form/form_view.h"
#include "form/key_routing.h"
#include "lyrics/lyrics_editor.h"
#include "playback/pointing.h"
#include "playback/sdl_audio_backend.h"
#include "playback/transport.h"
#include "playback/waveform.h"

#include <filesystem>

namespace vexalo::app::core {

namespace {

// Null while the app has no frame, so every caller checks it.
CVexaloCaptionView* View() {
  CMainFrame* frame = TheApp().Frame();
  return frame ? frame->View() : nullptr;
}

// True only when the focused window is the view's editor control itself.
bool EditorFocused() {
  CVexaloCaptionView* view = View();
  return view && wxWindow::FindFocus() == view->Editor();
}

}  // namespace

// The core's change handler runs first; then, when a view is active, the edit goes to the lyrics
// history.
void EditorChanged() {
  OnEditorChange();
  if (ViewPort* view = ActiveView.load()) OnLyricsTyped(*view, TheLyricsHistory());
}
void EditorFocusChanged(bool gained) { OnEditorFocus(gained); }
void AutoAdvanceClicked() { OnAutoAdvanceClicked(); }
void AdjustPlusClicked() { OnAdjustPlus(); }
void AdjustMinusClicked() { OnAdjustMinus(); }
void AdjustSecondsChanged() { OnChangeAdjustSeconds(); }
void AdjustTenthsChanged() { OnChangeAdjustTenths(); }

bool KeyDown(int virtualKey, int modifiers) { return RouteKeyDown(virtualKey, modifiers, EditorFocused()); }
void KeyUp(int virtualKey) { RouteKeyUp(virtualKey, EditorFocused()); }
bool WaveformWheel(int x, int y, int steps, bool ctrl) { return OnWaveformWheel(x, y, steps, ctrl); }
void LeftButtonDown() { OnPreLeftButtonDown(EditorFocused()); }
bool PromptSaveOnExit() { return PromptSaveText(); }

void OpenMp3AtStart(const std::string& path) {
  CVexaloCaptionView* view = View();
  if (!view) return;
  std::error_code ec;
  // If absolute() fails, the path is used as given. The file choice is preset so that MP3 File
  // Open takes this file as if it had been picked in its dialog, with the last path component as
  // the display name.
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  const std::string full = ec ? path : absolute.string();
  view->PresetFileChoice(FileChoice{full, std::filesystem::path(full).filename().string()});
  Commands().Run(kIdMp3FileOpen);
}

void OpenDroppedFile(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  const std::string full = ec ? path : absolute.string();
  // Both branches get the absolute path; OpenMp3AtStart makes it absolute again, which leaves an
  // absolute path unchanged.
  if (DroppedFileIsLyrics(full))
    OpenLyricsFile(full);
  else
    OpenMp3AtStart(full);
}

void TimingTick() {
  if (ViewPort* view = ActiveView.load()) TheLivePanel().Tick(*view);
  ReplayTick();
}

void EditorDoubleClicked() {
  ViewPort* view = ActiveView.load();
  if (view == nullptr) return;
  // The caret's line goes through the view's EditorLineIndex; a negative result means there is no
  // group to replay.
  const int line = view->EditorLineIndex(view->EditorCaretLine());
  if (line >= 0) ReplayGroupAtLine(*view, static_cast<std::size_t>(line));
}

void ShowAudioNotice() {
  // Shown only when TakeNoAudioDeviceNotice returns true and a view is active.
  if (!TakeNoAudioDeviceNotice()) return;
  if (ViewPort* view = ActiveView.load()) view->SetStatusText(kPanePrompt, kNoAudioDeviceText);
}

void RecoveryTick() {
  if (ViewPort* view = ActiveView.load()) TheLyricsRecovery().Tick(*view);
}

void WriteRecoveryNow() {
  if (ViewPort* view = ActiveView.load()) TheLyricsRecovery().WriteNow(*view);
}

void EndRecovery(bool keep) {
  // keep writes the current lyrics out now; otherwise CleanExit records the clean exit.
  if (keep) {
    WriteRecoveryNow();
  } else {
    TheLyricsRecovery().CleanExit();
  }
}

void OfferRecovery() {
  CVexaloCaptionView* view = View();
  if (!view) return;
  TheLyricsRecovery().OfferAll(
      *view,
      [](const RecoveryRecord& record) {
        // Each record is offered with a Yes/No question, and only Yes restores it.
        const wxString question = wxString::FromUTF8(LyricsRecovery::OfferText(record).c_str());
        return ShowMessage(TheApp().Frame(), question, wxString(), wxString::FromUTF8(kProductTitle),
                           MessageStyle::YesNo) == Answer::Yes;
      },
      [view](const RecoveryRecord& record) {
        std::error_code ec;
        // The song is reopened only when its recorded path still names a regular file. The lyrics
        // are restored either way, with the caret as an empty selection at the recorded position.
        if (!record.songPath.empty() && std::filesystem::is_regular_file(record.songPath, ec))
          OpenMp3AtStart(record.songPath);
        EditorPlace place;
        place.from = place.to = record.caret;
        ReplaceLyrics(*view, TheLyricsHistory(), record.lyrics, place);
        // Where the song's own lyrics were read from no longer says where the editor's came from.
        view->SetStatusText(kPanePrompt, " Lyrics restored from the recovery file ");
      });
}

void BindCommands() {
  CommandRegistry& c = Commands();
  BindCoreCommands(c);
  // The pump handed to the open code processes pending wxWidgets events, and does nothing before
  // the app object exists.
  SetOpenWaitPump([] {
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
  });
  // The application commands below pass the frame as parent, which is null when no frame exists.
  c.Bind(kIdAppAbout, [] { ShowAboutDialog(TheApp().Frame()); });
  c.Bind(kIdAppExit, [] {
    if (CMainFrame* frame = TheApp().Frame()) frame->Close();
  });
  c.Bind(kIdSettings, [] { ShowSettingsDialog(TheApp().Frame()); });
  c.Bind(kIdCalibrateStamping, [] { ShowCalibrateDialog(TheApp().Frame()); });
  c.Bind(kIdCheckForPlayers, [] { ShowCheckForPlayers(TheApp().Frame()); });
  c.Bind(kIdExportForPlayer, [] { ShowExportForPlayer(TheApp().Frame()); });
  c.Bind(kIdHelpFinder, [] { ShowHelpWindow(TheApp().Frame()); });
  c.Bind(kIdDefaultHelp, [] { ShowHelpWindow(TheApp().Frame()); });
  c.Bind(kIdKeyboardShortcuts, [] { ShowShortcutsWindow(TheApp().Frame()); });
}

}  // namespace vexalo::app::core

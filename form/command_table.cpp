/*
 * Holds the program's one table of commands, kCommands, and derives everything key- and
 * menu-related from it: the menu layout, the accelerator list, key lookups and the text of the
 * shortcut list. Each entry pairs an id and a name with its menu, menu group, label, key chords
 * and optional enabled, run, checked and label functions. Small templates adapt the shared
 * handlers. Some ignore the command context, one wraps a lyrics change in a single undo step, and
 * others do nothing without a view and a lyrics history. CurrentCommandContext gathers these two
 * for the enabled and checked queries. MenuTable and AcceleratorTable are built once, on their
 * first call, into static vectors.
 */
#include "form/command_table.h"

#include <algorithm>
#include <cstdio>

#include "commands/editor_commands.h"
#include "commands/listening_commands.h"
#include "commands/lyrics_undo.h"
#include "commands/mp3_open_command.h"
#include "commands/save_commands.h"
#include "commands/tag_editor_dialog.h"
#include "commands/text_commands.h"
#include "commands/time_adjust.h"
#include "commands/timing_commands.h"
#include "commands/transport_commands.h"
#include "commands/word_commands.h"
#include "common/control_ids.h"
#include "common/settings.h"
#include "common/shared_state.h"
#include "songfile/song_file.h"
#include "playback/playback_speed.h"
#include "playback/frequency_band.h"
#include "playback/transport.h"

namespace vexalo {

namespace {

// The seed's commands work on the program's shared state and take no arguments.
template <void (*Handler)()>
void Run(const CommandContext&) {
  Handler();
}

// A seed command that changes the lyrics: its whole change is one undoable step.
template <void (*Handler)()>
void InLyricsStep(const CommandContext& c) {
  // With no view or no history there is nowhere to record an undo step, so the handler runs
  // without one.
  if (c.view == nullptr || c.history == nullptr) {
    Handler();
    return;
  }
  // The step is a local that outlives the Handler call, so it spans everything the handler
  // changes.
  LyricsStep step(*c.view, *c.history);
  Handler();
}

// Code is a transport command value such as kCmdPlay or kCmdStop, passed on to OnTransportKey.
template <int Code>
void TransportKey(const CommandContext&) {
  OnTransportKey(Code);
}

bool WhileSongShown(const CommandContext&) { return SongShown(); }
// Both pointers are required, because the handlers gated by this predicate dereference both.
bool WithView(const CommandContext& c) { return c.view && c.history; }

// Millis carries a sign: Nudge<-100> (Alt+Shift+Up) moves the caret's group 100 ms earlier.
// Without a view and a history the command does nothing.
template <int Millis>
void Nudge(const CommandContext& c) {
  if (c.view && c.history) NudgeCaretGroup(*c.view, *c.history, Millis);
}

// Insert TimeInfo (button and Ctrl+Q): in word mode the next word of the caret's line.
void StampLineOrWord(const CommandContext& c) {
  // Word mode stamps a word only when a view and a history exist; otherwise even in word mode the
  // whole line is stamped as one undo step.
  if (WordModeOn() && c.view && c.history) {
    StampNextWordCommand(*c.view, *c.history);
    return;
  }
  InLyricsStep<&OnInsertTimeInfo>(c);
}
// Adapts the word-editing commands, which need both view and history; without them it does
// nothing.
template <void (*Handler)(ViewPort&, LyricsHistory&)>
void WordEdit(const CommandContext& c) {
  if (c.view && c.history) Handler(*c.view, *c.history);
}
bool WordModeChecked(const CommandContext&) { return WordModeOn(); }
void ToggleWordMode(const CommandContext&) { SetWordMode(!WordModeOn()); }
bool SyllablesChecked(const CommandContext&) { return UserSettings().Bool(kSettingWordSyllables); }
// Flips the stored setting; SyllablesChecked reads it back for the menu check mark.
void ToggleSyllables(const CommandContext&) {
  UserSettings().SetBool(kSettingWordSyllables, !UserSettings().Bool(kSettingWordSyllables));
}
bool WhileSongShownWithView(const CommandContext& c) { return SongShown() && c.view && c.history; }

// Back is 0 for the caret's group and 1 for the group before it (the Replay the group before
// command).
template <int Back>
void ReplayBack(const CommandContext& c) {
  if (c.view) ReplayGroup(*c.view, Back);
}

// F5: the span dragged out on the ruler, in a loop; without one, the caret's group.
void ReplaySpanOrGroup(const CommandContext& c) {
  // A ruler selection, when one is played, takes the place of the group replay.
  if (PlayRulerSelection()) return;
  ReplayBack<0>(c);
}

bool SpectrogramOn(const CommandContext&) { return SpectrogramShown.load(); }

template <int Percent>
void SetSpeed(const CommandContext&) {
  OnSpeed(Percent);
}
// The check is exact equality, so after Slower or Faster leaves a percentage other than 50, 75 or
// 100, none of the three speed items is checked.
template <int Percent>
bool SpeedIs(const CommandContext&) {
  return PlaybackSpeedPercent.load() == Percent;
}
template <int Frames>
void SetSpan(const CommandContext&) {
  OnWindowSpan(Frames);
}
// Likewise a span is checked only when WindowFrames equals that item's frame count exactly.
template <int Frames>
bool SpanIs(const CommandContext&) {
  return WindowFrames.load() == Frames;
}

// CanUndo and CanRedo also require a view and a history, which Undo and Redo below use without a
// check.
bool CanUndo(const CommandContext& c) { return c.view && c.history && c.history->CanUndo(); }
bool CanRedo(const CommandContext& c) { return c.view && c.history && c.history->CanRedo(); }
void Undo(const CommandContext& c) { UndoLyrics(*c.view, *c.history); }
void Redo(const CommandContext& c) { RedoLyrics(*c.view, *c.history); }

// "SyncMP3 Save(&S)" for an MP3, "Save Lyrics into Song(&S)" for the other formats.
std::string_view LyricsSaveLabel() { return OpenSongTexts().saveLabel; }

// Window-scoped chords are the ones that show in menu labels and go into the accelerator table.
// The Everywhere and OutsideEditor scopes are found only through FindKeyCommand.
constexpr KeyChord Window(int key, int modifiers = kModNone) { return KeyChord{key, modifiers, KeyScope::Window}; }
constexpr KeyChord Everywhere(int key, int modifiers) { return KeyChord{key, modifiers, KeyScope::Everywhere}; }
// kModAny lets the key match whatever modifiers are held.
constexpr KeyChord Outside(int key) { return KeyChord{key, kModAny, KeyScope::OutsideEditor}; }
// Each command has two chord slots; a default-constructed chord is empty and is skipped
// everywhere.
constexpr std::array<KeyChord, 2> Keys(KeyChord a = {}, KeyChord b = {}) { return {a, b}; }

// Menu names are compared by value in MenuTable, and menus appear in the order in which their
// first entry comes in kCommands.
constexpr const char kFile[] = "File(&F)";
constexpr const char kEdit[] = "Edit(&E)";
constexpr const char kTiming[] = "Timing(&I)";
constexpr const char kView[] = "View(&V)";
constexpr const char kTools[] = "Tools(&T)";
constexpr const char kHelp[] = "Help(&H)";
constexpr const char kSpeedMenu[] = "Playback Speed";
constexpr const char kSpanMenu[] = "User View Span";

// Menu items first, in menu order; then buttons, control notifications and keys of their own.
const CommandSpec kCommands[] = {
    {kIdMp3FileOpen, "file/mp3/open", kFile, 0, "MP3 Open(&O)...", "MP3 File Open", Keys(Window('O', kModCtrl)),
     nullptr, &InLyricsStep<&OnMp3FileOpen>},
    {kIdSyncMp3FileSave, "file/syncmp3/save", kFile, 0, "SyncMP3 Save(&S)", "SyncMP3 File Save",
     Keys(Window('S', kModCtrl)), nullptr, &Run<&OnSyncMp3FileSave>, nullptr, {}, &LyricsSaveLabel},
    {kIdTextOpen, "file/text/open", kFile, 1, "Text Open", "Song Text File Open", Keys(), nullptr, &InLyricsStep<&OnTextOpen>},
    {kIdTextSave, "file/text/save", kFile, 1, "Text Save", "Song Text File Save", Keys(), nullptr, &Run<&OnTextSave>},
    {kIdExportForPlayer, "file/export-for-player", kFile, 1, "Export for player\xA1\xA6",
     "Write the lyrics files and fields your players read", Keys(), nullptr, nullptr},
    {kIdAppExit, "app/exit", kFile, 2, "Exit(&X)", "Vexalo Caption Editor Exit !!!", Keys(), nullptr, nullptr},

    {kIdEditUndo, "edit/undo", kEdit, 0, "Undo(&U)", "Undo the last change to the lyrics", Keys(Window('Z', kModCtrl)),
     &CanUndo, &Undo},
    {kIdEditRedo, "edit/redo", kEdit, 0, "Redo(&R)", "Redo the change to the lyrics undone last",
     Keys(Window('Y', kModCtrl), Window('Z', kModCtrl | kModShift)), &CanRedo, &Redo},

    {kIdNudgeEarlier, "timing/nudge/earlier", kTiming, 0, "Caret's group 10 ms earlier",
     "Move the time tag of the caret's group 10 ms earlier", Keys(Window(kVkUp, kModAlt)), &WithView, &Nudge<-10>},
    {kIdNudgeLater, "timing/nudge/later", kTiming, 0, "Caret's group 10 ms later",
     "Move the time tag of the caret's group 10 ms later", Keys(Window(kVkDown, kModAlt)), &WithView, &Nudge<10>},
    {kIdNudgeEarlierMore, "timing/nudge/earlier-more", kTiming, 0, "Caret's group 100 ms earlier",
     "Move the time tag of the caret's group 100 ms earlier", Keys(Window(kVkUp, kModAlt | kModShift)), &WithView,
     &Nudge<-100>},
    {kIdNudgeLaterMore, "timing/nudge/later-more", kTiming, 0, "Caret's group 100 ms later",
     "Move the time tag of the caret's group 100 ms later", Keys(Window(kVkDown, kModAlt | kModShift)), &WithView,
     &Nudge<100>},
    {kIdReplayGroup, "timing/replay", kTiming, 1, "Replay the caret's group",
     "Play from just before the time of the caret's group (in User View, the span dragged out on the ruler, in a loop)",
     Keys(Window(kVkF1 + 4)), &WhileSongShown, &ReplaySpanOrGroup},
    {kIdReplayPreviousGroup, "timing/replay/previous", kTiming, 1, "Replay the group before",
     "Play from just before the time of the group before the caret's", Keys(Window(kVkF1 + 5)), &WhileSongShown,
     &ReplayBack<1>},
    {kIdAdjustFromCaret, "timing/adjust-from-caret", kTiming, 2, "Adjust from caret",
     "Adjust the caret's group and every later one", Keys(), nullptr, &InLyricsStep<&OnAdjustFromCaret>},
    {kIdWordMode, "timing/word-mode", kTiming, 3, "Word mode",
     "Insert TimeInfo (Ctrl+Q) stamps the next word of the caret's line instead of the line", Keys(), nullptr,
     &ToggleWordMode, &WordModeChecked},
    {kIdWordSyllables, "timing/word-mode/syllables", kTiming, 3, "Hangul, kana and han by syllable",
     "Word mode stamps CJK text one syllable at a time", Keys(), nullptr, &ToggleSyllables, &SyllablesChecked},
    {kIdStampWord, "timing/word/stamp", kTiming, 4, "Stamp the next word",
     "Put the play time before the next unstamped word of the caret's line", Keys(Everywhere('W', kModCtrl)),
     &WhileSongShownWithView, &WordEdit<&StampNextWordCommand>},
    {kIdStampLineEnd, "timing/word/line-end", kTiming, 4, "Stamp the line's end",
     "End the caret's line at the play time (a group without lyric after it)", Keys(Everywhere('E', kModCtrl)),
     &WhileSongShownWithView, &WordEdit<&StampLineEndCommand>},
    {kIdUnstampLast, "timing/word/unstamp", kTiming, 4, "Unstamp the last word",
     "Take back the caret's line's end, else its last word mark", Keys(Everywhere('W', kModCtrl | kModShift)),
     &WithView, &WordEdit<&UnstampLastCommand>},
    {kIdFillLineWords, "timing/word/fill-line", kTiming, 4, "Fill Line Words",
     "Time the unstamped words of the caret's stamped line by their length, each moved to a voice onset within 150 ms",
     Keys(), &WithView, &WordEdit<&FillLineWordsCommand>},

    {kIdViewSpectrogram, "view/spectrogram", kView, 0, "Spectrogram",
     "Show where the voice is under User View's waveform", Keys(), nullptr, &Run<&OnToggleSpectrogram>,
     &SpectrogramOn},

    {kIdWindowView, "view/window", kTools, 0, "User View", "Partial WaveForm View", Keys(), nullptr, &Run<&OnWindowView>},
    {kIdWholeView, "view/whole", kTools, 0, "1:1 View", "All WaveForm View", Keys(), nullptr, &Run<&OnWholeView>},
    {kIdMp3PlusTextFile, "file/syncmp3/save-with-text", kTools, 1, "MP3+Txt", "MP3 File + Text File", Keys(), nullptr,
     &Run<&OnMp3PlusTextFile>},
    {kIdId3TagEditor, "tags/editor", kTools, 2, "ID3 Tag Editor", "ID3 Tag Editor", Keys(), nullptr,
     &Run<&OnId3TagEditor>},
    {kIdEditorClear, "lyrics/clear", kTools, 3, "Editor Clear", "Text Editor Window Clear", Keys(), nullptr,
     &InLyricsStep<&OnEditorClear>},
    {kIdCheckForPlayers, "tools/check-for-players", kTools, 3, "Check for players\xA1\xA6",
     "What each player will show of the song's lyrics", Keys(), nullptr, nullptr},
    {kIdSettings, "app/settings", kTools, 4, "Settings\xA1\xA6", "Editor Settings", Keys(), nullptr, nullptr},
    {kIdSpeedHalf, "playback/speed/half", kTools, 5, "0.5x", "Play at half speed, pitch kept", Keys(), nullptr,
     &SetSpeed<50>, &SpeedIs<50>, kSpeedMenu},
    {kIdSpeedThreeQuarters, "playback/speed/three-quarters", kTools, 5, "0.75x", "Play at three-quarter speed, pitch kept",
     Keys(), nullptr, &SetSpeed<75>, &SpeedIs<75>, kSpeedMenu},
    {kIdSpeedNormal, "playback/speed/normal", kTools, 5, "1x", "Play at the song's own speed", Keys(), nullptr,
     &SetSpeed<100>, &SpeedIs<100>, kSpeedMenu},
    {kIdSpeedSlower, "playback/speed/slower", kTools, 6, "Slower", "Play slower (key [ outside the editor)",
     Keys(KeyChord{kVkOpenBracket, kModNone, KeyScope::OutsideEditor}), nullptr, &Run<&OnSpeedSlower>, nullptr,
     kSpeedMenu},
    {kIdSpeedFaster, "playback/speed/faster", kTools, 6, "Faster", "Play faster (key ] outside the editor)",
     Keys(KeyChord{kVkCloseBracket, kModNone, KeyScope::OutsideEditor}), nullptr, &Run<&OnSpeedFaster>, nullptr,
     kSpeedMenu},
    {kIdSpan50, "view/window/span-50", kTools, 5, "50 frames", "User View spans 50 frames", Keys(), nullptr, &SetSpan<50>,
     &SpanIs<50>, kSpanMenu},
    {kIdSpan100, "view/window/span-100", kTools, 5, "100 frames", "User View spans 100 frames", Keys(), nullptr,
     &SetSpan<100>, &SpanIs<100>, kSpanMenu},
    {kIdSpan200, "view/window/span-200", kTools, 5, "200 frames", "User View spans 200 frames (as at first)", Keys(),
     nullptr, &SetSpan<200>, &SpanIs<200>, kSpanMenu},
    {kIdSpan400, "view/window/span-400", kTools, 5, "400 frames", "User View spans 400 frames", Keys(), nullptr,
     &SetSpan<400>, &SpanIs<400>, kSpanMenu},
    {kIdSpan800, "view/window/span-800", kTools, 5, "800 frames", "User View spans 800 frames", Keys(), nullptr,
     &SetSpan<800>, &SpanIs<800>, kSpanMenu},
    {kIdZoomIn, "view/window/zoom-in", kTools, 6, "Zoom In", "Half the span (Ctrl + mouse wheel up over the waveform)",
     Keys(), nullptr, &Run<&OnZoomIn>, nullptr, kSpanMenu},
    {kIdZoomOut, "view/window/zoom-out", kTools, 6, "Zoom Out",
     "Twice the span (Ctrl + mouse wheel down over the waveform)", Keys(), nullptr, &Run<&OnZoomOut>, nullptr, kSpanMenu},
    {kIdCalibrateStamping, "stamp/calibrate", kTools, 7, "Calibrate stamping\xA1\xA6",
     "Measure how late you press the stamp key on what you hear", Keys(), nullptr, nullptr},

    {kIdHelpFinder, "help/contents", kHelp, 0, "Help", "Vexalo Caption Editor Help", Keys(), nullptr, nullptr},
    {kIdKeyboardShortcuts, "help/keyboard-shortcuts", kHelp, 0, "Keyboard shortcuts", "Keyboard Shortcut List", Keys(),
     nullptr, nullptr},
    {kIdAppAbout, "app/about", kHelp, 1, "Vexalo Caption Editor Information(&A)...", "Vexalo Caption Editor About",
     Keys(), nullptr, nullptr},

    {kIdcInsertTimeInfo, "lyrics/stamp", "", 0, "Insert TimeInfo: stamp the caret's line with the play time", "",
     Keys(Everywhere('Q', kModCtrl)), &WhileSongShown, &StampLineOrWord},
    {kIdcSideTimeButton, "lyrics/side-time", "", 0, "Side Time", "", Keys(), nullptr, &InLyricsStep<&OnSideTime>},
    {kIdcAdjust, "lyrics/adjust", "", 0, "Adjust", "", Keys(), nullptr, &InLyricsStep<&OnAdjust>},
    {kIdcAutoAdvance, "lyrics/auto-advance", "", 0, "Auto Advance", "", Keys(), nullptr, &Run<&OnAutoAdvanceClicked>},
    {kIdcAdjustPlus, "lyrics/adjust/later", "", 0, "Adjust +", "", Keys(), nullptr, &Run<&OnAdjustPlus>},
    {kIdcAdjustMinus, "lyrics/adjust/earlier", "", 0, "Adjust -", "", Keys(), nullptr, &Run<&OnAdjustMinus>},
    {kIdcPlay, "transport/play", "", 0, "Play", "", Keys(), nullptr, &Run<&OnPlay>},
    {kIdcRewind, "transport/rewind", "", 0, "<<", "", Keys(), nullptr, &Run<&OnRewind>},
    {kIdcForward, "transport/forward", "", 0, ">>", "", Keys(), nullptr, &Run<&OnForward>},
    {kIdcStop, "transport/stop", "", 0, "Stop", "", Keys(), nullptr, &Run<&OnStop>},
    {kIdcPause, "transport/pause", "", 0, "Pause", "", Keys(), nullptr, &Run<&OnPause>},

    {kIdKeyPlay, "transport/key/play", "", 0, "Play; during a playback, stop it", "", Keys(Outside(kVkSpace)), nullptr,
     &TransportKey<kCmdPlay>},
    {kIdKeyRewind, "transport/key/rewind", "", 0, "<< (window view: the previous window)", "", Keys(Outside(kVkLeft)),
     nullptr, &TransportKey<kCmdRewind>},
    {kIdKeyForward, "transport/key/forward", "", 0, ">> (window view: the next window)", "", Keys(Outside(kVkRight)),
     nullptr, &TransportKey<kCmdForward>},
    {kIdKeyStop, "transport/key/stop", "", 0, "Stop", "", Keys(Outside('Q')), nullptr, &TransportKey<kCmdStop>},
    {kIdKeyEscape, "transport/key/start", "", 0, "Back to the whole view, from the song's start", "",
     Keys(Outside(kVkEscape)), nullptr, &TransportKey<kCmdEscape>},
    {kIdKeyWindowHome, "view/window/song-start", "", 0, "User View: the window at the song's start", "",
     Keys(Outside(kVkHome)), nullptr, &Run<&OnWindowSongStart>},
    {kIdKeyWindowEnd, "view/window/song-end", "", 0, "User View: the window at the song's end", "",
     Keys(Outside(kVkEnd)), nullptr, &Run<&OnWindowSongEnd>},
};

// "MP3 Open(&O)..." -> "MP3 Open...": the shortcut list shows no mnemonics.
std::string WithoutMnemonic(std::string_view label) {
  // Worked examples: "MP3 Open(&O)..." becomes "MP3 Open..." and "Exit(&X)" becomes "Exit".
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    // A "(&" followed by one character and ")" is dropped whole: i moves to the ")" and the loop's
    // ++i steps past it.
    if (label.compare(i, 2, "(&") == 0 && i + 3 < label.size() && label[i + 3] == ')') {
      i += 3;
      continue;
    }
    // A lone '&' outside that pattern is dropped, keeping the character after it.
    if (label[i] == '&') continue;
    out.push_back(label[i]);
  }
  return out;
}

// Outside kModAny the held modifiers must equal the wanted ones exactly, so Ctrl+Shift+Z does not
// match a plain Ctrl+Z chord.
bool ModifiersMatch(int wanted, int held) { return wanted == kModAny || wanted == held; }

}  // namespace

CommandContext CurrentCommandContext() {
  CommandContext context;
  context.view = ActiveView.load();
  // history is always non-null, being the address of the shared history, but view is null when no
  // view is active.
  context.history = &TheLyricsHistory();
  return context;
}

std::span<const CommandSpec> CommandTable() { return kCommands; }

// Linear search that returns the first entry with the id, or null when none has it.
const CommandSpec* FindCommand(int id) {
  for (const CommandSpec& item : kCommands) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// Lookup by the entry's slash-separated name, with the same first-match rule.
const CommandSpec* FindCommand(std::string_view name) {
  for (const CommandSpec& item : kCommands) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

// An entry without an enabled predicate is always enabled.
bool CommandEnabled(const CommandSpec& item, const CommandContext& context) {
  return item.enabled == nullptr || item.enabled(context);
}

// An unknown id, or an entry without a checked function, reads as unchecked.
bool CommandCheckedNow(int id) {
  const CommandSpec* item = FindCommand(id);
  return item != nullptr && item->checked != nullptr && item->checked(CurrentCommandContext());
}

// An id not found in the table reports enabled, so commands outside the table are never greyed out
// by this check.
bool CommandEnabledNow(int id) {
  const CommandSpec* item = FindCommand(id);
  return item == nullptr || CommandEnabled(*item, CurrentCommandContext());
}

// Prefixes come in the order Ctrl, Alt, Shift: Window('Z', kModCtrl | kModShift) gives
// "Ctrl+Shift+Z". A kModAny chord shows the key alone.
std::string KeyText(const KeyChord& chord) {
  std::string text;
  if (chord.modifiers != kModAny) {
    if (chord.modifiers & kModCtrl) text += "Ctrl+";
    if (chord.modifiers & kModAlt) text += "Alt+";
    if (chord.modifiers & kModShift) text += "Shift+";
  }
  const int k = chord.key;
  switch (k) {
    case kVkBack: return text + "Backspace";
    case kVkTab: return text + "Tab";
    case kVkReturn: return text + "Enter";
    case kVkEscape: return text + "Esc";
    case kVkSpace: return text + "Space";
    case kVkHome: return text + "Home";
    case kVkEnd: return text + "End";
    case kVkLeft: return text + "Left";
    case kVkUp: return text + "Up";
    case kVkRight: return text + "Right";
    case kVkDown: return text + "Down";
    case kVkOpenBracket: return text + "[";
    case kVkCloseBracket: return text + "]";
    default: break;
  }
  // Covers F1 to F12: kVkF1 + 4 prints "F5".
  if (k >= kVkF1 && k < kVkF1 + 12) return text + "F" + std::to_string(k - kVkF1 + 1);
  // Letters and digits print as themselves; any other key falls back to "Key " and its number.
  if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return text + static_cast<char>(k);
  char code[16];
  std::snprintf(code, sizeof code, "Key %d", k);
  return text + code;
}

// Returns the command's menu label as it should read now. With a labelNow function, the part
// before the tab is replaced and the tab and key text are kept. For example "SyncMP3
// Save(&S)\tCtrl+S" becomes "Save Lyrics into Song(&S)\tCtrl+S". The result is empty when the
// command is in no menu.
std::string MenuLabelNow(int command) {
  const CommandSpec* item = FindCommand(command);
  for (const MenuEntry& entry : MenuTable()) {
    if (entry.command != command) continue;
    if (!item || !item->labelNow) return entry.label;
    const std::size_t tab = entry.label.find('\t');
    return std::string(item->labelNow()) + (tab == std::string::npos ? std::string() : entry.label.substr(tab));
  }
  return {};
}

const std::vector<MenuEntry>& MenuTable() {
  static const std::vector<MenuEntry> menu = [] {
    std::vector<MenuEntry> entries;
    std::vector<std::string_view> menus;
    for (const CommandSpec& item : kCommands) {
      // Collects the menu names in order of first appearance; entries with an empty menu (buttons,
      // keys) are left out.
      if (!item.menu.empty() && std::find(menus.begin(), menus.end(), item.menu) == menus.end()) menus.push_back(item.menu);
    }
    for (std::string_view name : menus) {
      // -1 means no item of this menu has been placed yet, so no separator goes before the first
      // one.
      int group = -1;
      // Records, for each submenu, the group of its most recent item.
      std::vector<std::pair<std::string_view, int>> submenuGroups;  // each submenu's last group
      for (const CommandSpec& item : kCommands) {
        if (item.menu != name) continue;
        auto known = std::find_if(submenuGroups.begin(), submenuGroups.end(),
                                  [&](const auto& s) { return s.first == item.submenu; });
        // Items not in a submenu, and the first item of each submenu, follow the menu's own group
        // sequence. A change of group puts a separator (empty label, command 0) in the menu
        // itself. In File, groups 0,0,1,1,1,2 give separators before Text Open and before Exit.
        if (item.submenu.empty() || known == submenuGroups.end()) {
          if (group != -1 && item.menuGroup != group) entries.push_back(MenuEntry{std::string(name), std::string(), 0, {}, false});
          group = item.menuGroup;
          // A submenu's first item registers it. Later items of that submenu leave `group`
          // unchanged, so in Tools the Span submenu (group 5) follows the Speed submenu (group 5)
          // with no separator between them.
          if (!item.submenu.empty()) known = submenuGroups.insert(submenuGroups.end(), {item.submenu, item.menuGroup});
        } else if (known->second != item.menuGroup) {
          entries.push_back(MenuEntry{std::string(name), std::string(), 0, std::string(item.submenu), false});
        }
        // Keeps the submenu's last group current; Calibrate stamping (group 7) still compares with
        // the menu's group 5 and gets its separator.
        if (known != submenuGroups.end()) known->second = item.menuGroup;
        std::string label(item.label);
        // Only the first Window-scoped chord is shown. Redo shows Ctrl+Y, not Ctrl+Shift+Z, and
        // Everywhere chords such as Ctrl+Q never appear in labels.
        for (const KeyChord& k : item.keys) {
          if (!k.Empty() && k.scope == KeyScope::Window) {
            label += "\t" + KeyText(k);
            break;
          }
        }
        // The item is marked checkable exactly when it has a checked function.
        entries.push_back(
            MenuEntry{std::string(name), std::move(label), item.id, std::string(item.submenu), item.checked != nullptr});
      }
    }
    return entries;
  }();
  return menu;
}

const std::vector<Accelerator>& AcceleratorTable() {
  // Unlike the menu labels, this takes every Window-scoped chord, so Redo gets both Ctrl+Y and
  // Ctrl+Shift+Z.
  static const std::vector<Accelerator> keys = [] {
    std::vector<Accelerator> out;
    for (const CommandSpec& item : kCommands) {
      for (const KeyChord& k : item.keys) {
        if (!k.Empty() && k.scope == KeyScope::Window) out.push_back(Accelerator{k, item.id});
      }
    }
    return out;
  }();
  return keys;
}

// The scope must match exactly; the first matching chord in table order wins.
const CommandSpec* FindKeyCommand(int key, int modifiers, KeyScope scope) {
  for (const CommandSpec& item : kCommands) {
    for (const KeyChord& k : item.keys) {
      if (!k.Empty() && k.scope == scope && k.key == key && ModifiersMatch(k.modifiers, modifiers)) return &item;
    }
  }
  return nullptr;
}

std::string ShortcutListText() {
  const struct {
    KeyScope scope;
    const char* heading;
  } sections[] = {
      {KeyScope::Window, "Anywhere in the window"},
      {KeyScope::Everywhere, "Anywhere in the window, with a song open"},
      {KeyScope::Editor, "In the lyrics editor, with a song open"},
      {KeyScope::OutsideEditor, "Outside the lyrics editor (the key also reaches the control it is typed into)"},
  };
  // The width is taken over every chord in every scope, so the key column lines up across all
  // sections.
  std::size_t width = 0;
  for (const CommandSpec& item : kCommands) {
    for (const KeyChord& k : item.keys) {
      if (!k.Empty()) width = std::max(width, KeyText(k).size());
    }
  }
  std::string text;
  for (const auto& section : sections) {
    std::string lines;
    for (const CommandSpec& item : kCommands) {
      for (const KeyChord& k : item.keys) {
        if (k.Empty() || k.scope != section.scope) continue;
        std::string key = KeyText(k);
        // resize only pads here, since width is the longest key text.
        key.resize(width, ' ');
        // Labels are shown without their mnemonic markers.
        lines += "  " + key + "  " + WithoutMnemonic(item.label) + "\n";
      }
    }
    // A section whose scope has no chords is left out; no entry in this table uses the Editor
    // scope.
    if (lines.empty()) continue;
    if (!text.empty()) text += "\n";
    text += std::string(section.heading) + "\n" + lines;
  }
  return text;
}

}  // namespace vexalo

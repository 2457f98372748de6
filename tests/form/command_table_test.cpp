/*
 * Checks the command table against its own rules and against every table and lookup built from it:
 * FindCommand, FindKeyCommand, CommandPrompt, CommandCheckedNow, the menu and accelerator tables,
 * the registry filled by BindCoreCommands, the skin buttons and the shortcut list text. AllKeys
 * flattens the table into one (command, chord) pair per non-empty key. Overlap decides whether two
 * such chords can be reached by one press, and both are shared by several tests below. The speed
 * and span test writes the global PlaybackSpeedPercent and WindowFrames and puts them back before
 * it ends.
 */
#include "form/command_table.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/control_ids.h"
#include "form/command_bindings.h"
#include "form/skin_layout.h"
#include "playback/playback_speed.h"
#include "playback/transport.h"
#include "form/string_table.h"

namespace vexalo {
namespace {

// Two chords can both be reached by one key press when their scopes meet (a window key acts in
// and outside the editor) and their modifiers meet (a row that takes any modifiers meets all).
bool Overlap(const KeyChord& a, const KeyChord& b) {
  // Different keys never meet, whatever their scopes or modifiers.
  if (a.key != b.key) return false;
  const bool scopesMeet = a.scope == b.scope || a.scope == KeyScope::Window || b.scope == KeyScope::Window;
  const bool modifiersMeet = a.modifiers == b.modifiers || a.modifiers == kModAny || b.modifiers == kModAny;
  return scopesMeet && modifiersMeet;
}

// Empty chords are skipped, so unused key slots count neither as keys nor as clashes; pairs come
// in table order, then key order within a command.
std::vector<std::pair<const CommandSpec*, KeyChord>> AllKeys() {
  std::vector<std::pair<const CommandSpec*, KeyChord>> keys;
  for (const CommandSpec& item : CommandTable())
    for (const KeyChord& k : item.keys)
      if (!k.Empty()) keys.emplace_back(&item, k);
  return keys;
}

TEST(CommandTable, IdsAndNamesAreUniqueAndNamesWellFormed) {
  std::set<int> ids;
  std::set<std::string_view> names;
  // Lowercase words joined by hyphens, then one or more slash-separated words of the same kind:
  // "a-b/c" matches, while "open" (no slash) and "File/Open" (capitals) do not.
  const std::regex name("[a-z0-9]+(-[a-z0-9]+)*(/[a-z0-9]+(-[a-z0-9]+)*)+");
  for (const CommandSpec& item : CommandTable()) {
    EXPECT_TRUE(ids.insert(item.id).second) << item.id;
    EXPECT_TRUE(names.insert(item.name).second) << item.name;
    EXPECT_TRUE(std::regex_match(std::string(item.name), name)) << item.name;
    // Both lookups must return the very table entry, so each id and each name leads back to
    // exactly one row.
    EXPECT_EQ(FindCommand(item.id), &item);
    EXPECT_EQ(FindCommand(item.name), &item);
    EXPECT_FALSE(item.label.empty()) << item.name;
  }
  // The test takes 1 as an id and "no/such" as a name that no row carries, and both must give
  // null.
  EXPECT_EQ(FindCommand(1), nullptr);
  EXPECT_EQ(FindCommand("no/such"), nullptr);
}

TEST(CommandTable, NoKeyPressReachesTwoCommands) {
  const auto keys = AllKeys();
  // Guards against an empty key list, which would let the pairwise check pass without comparing
  // anything.
  ASSERT_FALSE(keys.empty());
  // With j starting past i, each pair is compared once and no chord is compared with itself.
  for (std::size_t i = 0; i < keys.size(); ++i)
    for (std::size_t j = i + 1; j < keys.size(); ++j)
      EXPECT_FALSE(Overlap(keys[i].second, keys[j].second))
          << keys[i].first->name << " and " << keys[j].first->name << " share " << KeyText(keys[i].second);
}

TEST(CommandTable, EveryMenuItemHasAPromptAndEveryCommandAHandler) {
  CommandRegistry registry;
  BindCoreCommands(registry);
  std::set<int> windowOwn;
  for (const CommandSpec& item : CommandTable()) {
    if (!item.menu.empty()) {
      EXPECT_FALSE(item.prompt.empty()) << item.name;
      EXPECT_EQ(CommandPrompt(item.id), item.prompt);
    }
    // A command with an action must be bound in the registry; one without is collected as handled
    // by the window itself.
    if (item.action) {
      EXPECT_TRUE(registry.IsBound(item.id)) << item.name;
    } else {
      windowOwn.insert(item.id);
    }
  }
  // Pins exactly which commands have no action, so giving one of these an action or adding a new
  // action-less row fails here.
  EXPECT_EQ(windowOwn, (std::set<int>{kIdAppExit, kIdSettings, kIdHelpFinder, kIdKeyboardShortcuts, kIdAppAbout,
                                      kIdCalibrateStamping, kIdCheckForPlayers, kIdExportForPlayer}));
  // Every skin button must name a command that exists in the table.
  for (const skin::Button& b : skin::Buttons()) EXPECT_NE(FindCommand(b.command), nullptr) << b.command;
}

TEST(CommandTable, SpeedAndSpanChoicesAreTickedWhileTheyHold) {
  const struct {
    int speed;
    int span;
  } states[] = {{50, 800}, {75, 50}, {100, 200}};
  const int speedIds[] = {kIdSpeedHalf, kIdSpeedThreeQuarters, kIdSpeedNormal};
  const int speeds[] = {50, 75, 100};
  const int spanIds[] = {kIdSpan50, kIdSpan100, kIdSpan200, kIdSpan400, kIdSpan800};
  for (const auto& s : states) {
    PlaybackSpeedPercent.store(s.speed);
    WindowFrames.store(s.span);
    // Only the id whose speed equals the stored one is ticked; for the state {75, 50} that is
    // kIdSpeedThreeQuarters, and kIdSpan50 on the span side.
    for (std::size_t i = 0; i < std::size(speedIds); ++i) EXPECT_EQ(CommandCheckedNow(speedIds[i]), speeds[i] == s.speed);
    // spanIds are paired by index with kWindowSpans, so that array's order must match the order of
    // the ids.
    for (std::size_t i = 0; i < std::size(spanIds); ++i)
      EXPECT_EQ(CommandCheckedNow(spanIds[i]), kWindowSpans[i] == s.span) << kWindowSpans[i];
  }
  // A command outside the tick groups, or an unknown id, is never reported as checked.
  EXPECT_FALSE(CommandCheckedNow(kIdSpeedSlower)) << "a plain item";
  EXPECT_FALSE(CommandCheckedNow(1));
  // Restores the globals so later tests see normal speed and the default span.
  PlaybackSpeedPercent.store(100);
  WindowFrames.store(kWindowFrames);
}

TEST(CommandTable, KeyTexts) {
  // Modifiers print as Ctrl, then Alt, then Shift, joined by "+"; F-keys count from kVkF1, so
  // kVkF1 + 4 prints "F5"; kModAny prints no modifier at all.
  const std::pair<KeyChord, const char*> cases[] = {
      {{'O', kModCtrl}, "Ctrl+O"},
      {{'Z', kModCtrl | kModShift}, "Ctrl+Shift+Z"},
      {{kVkUp, kModAlt}, "Alt+Up"},
      {{kVkDown, kModAlt | kModShift}, "Alt+Shift+Down"},
      {{kVkF1 + 4, kModNone}, "F5"},
      {{kVkF1 + 11, kModNone}, "F12"},
      {{kVkSpace, kModAny}, "Space"},
      {{kVkEscape, kModNone}, "Esc"},
      {{kVkOpenBracket, kModNone}, "["},
      {{kVkCloseBracket, kModShift}, "Shift+]"},
      {{'7', kModNone}, "7"},
  };
  for (const auto& [chord, text] : cases) EXPECT_EQ(KeyText(chord), text);
}

TEST(CommandTable, MenuLabelsShowTheFirstWindowKeyAndAcceleratorsAreEveryWindowKey) {
  for (const MenuEntry& entry : MenuTable()) {
    // A command of 0 marks a separator row, which has no table entry to compare.
    if (entry.command == 0) continue;
    const CommandSpec* item = FindCommand(entry.command);
    ASSERT_NE(item, nullptr);
    std::string expected(item->label);
    // Only the first non-empty window-scoped key is appended after a tab: a command with Ctrl+Y
    // and then Ctrl+Shift+Z shows just "\tCtrl+Y".
    for (const KeyChord& k : item->keys) {
      if (!k.Empty() && k.scope == KeyScope::Window) {
        expected += "\t" + KeyText(k);
        break;
      }
    }
    EXPECT_EQ(entry.label, expected);
  }
  // Each window key must have a matching accelerator, and the size check below rules out
  // accelerators that no window key accounts for.
  std::size_t windowKeys = 0;
  for (const auto& [item, k] : AllKeys()) {
    if (k.scope != KeyScope::Window) continue;
    ++windowKeys;
    bool found = false;
    for (const Accelerator& a : AcceleratorTable()) found |= a.command == item->id && a.chord.key == k.key && a.chord.modifiers == k.modifiers;
    EXPECT_TRUE(found) << item->name;
  }
  EXPECT_EQ(AcceleratorTable().size(), windowKeys);
}

TEST(CommandTable, KeyLookupFollowsScopeAndModifiers) {
  // The lookup answers only for the scope asked for: Ctrl+Q is found as an Everywhere key, but not
  // under Editor.
  EXPECT_EQ(FindKeyCommand('Q', kModCtrl, KeyScope::Everywhere)->id, kIdcInsertTimeInfo);
  EXPECT_EQ(FindKeyCommand('Q', kModCtrl, KeyScope::Editor), nullptr);
  EXPECT_EQ(FindKeyCommand('Q', kModNone, KeyScope::Editor), nullptr);
  // The stop row takes any modifiers outside the editor, so plain Q and Ctrl+Shift+Q both reach
  // it.
  EXPECT_EQ(FindKeyCommand('Q', kModNone, KeyScope::OutsideEditor)->id, kIdKeyStop);
  EXPECT_EQ(FindKeyCommand('Q', kModCtrl | kModShift, KeyScope::OutsideEditor)->id, kIdKeyStop);
  EXPECT_EQ(FindKeyCommand(kVkSpace, kModNone, KeyScope::OutsideEditor)->id, kIdKeyPlay);
  EXPECT_EQ(FindKeyCommand(kVkSpace, kModNone, KeyScope::Editor), nullptr);
  // Window keys are the accelerators' and are not looked up here.
  EXPECT_EQ(FindKeyCommand('O', kModCtrl, KeyScope::OutsideEditor), nullptr);
}

TEST(ShortcutList, HoldsEveryKeyOfTheTableOnceWithItsLabelUnderItsHeading) {
  // Lines starting with two spaces are key lines and every other non-empty line is a heading;
  // three headings are expected.
  const std::string text = ShortcutListText();
  std::istringstream lines(text);
  std::vector<std::string> keyLines;
  std::vector<std::string> headings;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    (line.rfind("  ", 0) == 0 ? keyLines : headings).push_back(line);
  }
  const auto keys = AllKeys();
  EXPECT_EQ(keyLines.size(), keys.size());
  EXPECT_EQ(headings.size(), 3u);
  // Width is the longest key text, so every key is padded to one column before its label.
  std::size_t width = 0;
  for (const auto& [item, k] : keys) width = std::max(width, KeyText(k).size());
  for (const auto& [item, k] : keys) {
    std::string key = KeyText(k);
    key.resize(width, ' ');
    std::string label(item->label);
    // Drops the four-character mnemonic mark: "Exit(&X)" becomes "Exit".
    if (const auto amp = label.find("(&"); amp != std::string::npos) label.erase(amp, 4);
    const std::string line = "  " + key + "  " + label;
    EXPECT_EQ(std::count(keyLines.begin(), keyLines.end(), line), 1) << line;
  }
  // Each heading must come before the first key listed under it, and the keys of one section
  // before the next heading.
  const auto at = [&](const std::string& s) { return text.find(s); };
  EXPECT_LT(at("Anywhere in the window"), at("Ctrl+O"));
  EXPECT_LT(at("Anywhere in the window, with a song open"), at("Ctrl+Q"));
  EXPECT_LT(at("Ctrl+Q"), at("Outside the lyrics editor"));
  EXPECT_LT(at("Outside the lyrics editor"), at("Space"));
  // The File menu's "MP3 Open(&O)..." label appears with its mark removed.
  EXPECT_NE(text.find("MP3 Open..."), std::string::npos);
}

}  // namespace
}  // namespace vexalo

/*
 * Translates between the toolkit's key codes and the program's own virtual-key numbers and
 * modifier flags, in both directions. Toolkit key events become chords, and the command table's
 * chords become accelerators. One pair table serves both lookups, and several toolkit keys (main
 * and numpad) share one virtual key.
 */
#include "app/key_codes.h"

#include <wx/accel.h>

#include "form/command_table.h"

namespace vexalo::app {

namespace {

struct KeyPair {
  int wx;
  int vk;
};

// The reverse lookup stops at the first pair with a matching virtual key. Each main-keyboard key
// is therefore listed before its numpad twin, so accelerators use the main key.
constexpr KeyPair kKeys[] = {
    {WXK_ESCAPE, kVkEscape}, {WXK_SPACE, kVkSpace},       {WXK_LEFT, kVkLeft},           {WXK_NUMPAD_LEFT, kVkLeft},
    {WXK_UP, kVkUp},         {WXK_NUMPAD_UP, kVkUp},       {WXK_RIGHT, kVkRight},         {WXK_NUMPAD_RIGHT, kVkRight},
    {WXK_DOWN, kVkDown},     {WXK_NUMPAD_DOWN, kVkDown},   {WXK_CONTROL, kVkControlKey},  {WXK_SHIFT, kVkShiftKey},
    {WXK_RETURN, kVkReturn}, {WXK_NUMPAD_ENTER, kVkReturn}, {WXK_BACK, kVkBack},          {WXK_TAB, kVkTab},
    {'[', kVkOpenBracket},   {']', kVkCloseBracket},        {WXK_HOME, kVkHome},           {WXK_NUMPAD_HOME, kVkHome},
    {WXK_END, kVkEnd},       {WXK_NUMPAD_END, kVkEnd},
};

}  // namespace

int VirtualKeyOf(int code) {
  for (const KeyPair& k : kKeys) {
    if (k.wx == code) return k.vk;
  }
  // F keys map by offset: WXK_F1 + 2 (F3) becomes kVkF1 + 2.
  if (code >= WXK_F1 && code <= WXK_F12) return kVkF1 + (code - WXK_F1);
  // Lowercase folds to uppercase, so 'q' and 'Q' give one key; anything unlisted gives 0.
  if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return code;
  return 0;
}

int ModifiersOf(const wxKeyEvent& event) {
  int m = kModNone;
  if (event.ControlDown()) m |= kModCtrl;
  if (event.AltDown()) m |= kModAlt;
  if (event.ShiftDown()) m |= kModShift;
  return m;
}

int WxKeyCodeOf(int vk) {
  for (const KeyPair& k : kKeys) {
    if (k.vk == vk) return k.wx;
  }
  // The twelve F keys go back by the same offset; any other number, such as a letter or digit, is
  // returned as its own toolkit code.
  if (vk >= kVkF1 && vk < kVkF1 + 12) return WXK_F1 + (vk - kVkF1);
  return vk;
}

int WxAccelFlagsOf(int modifiers) {
  // kModAny is tested as a whole value first, so its bits are never read as Ctrl, Alt or Shift.
  if (modifiers == kModAny) return wxACCEL_NORMAL;
  int flags = wxACCEL_NORMAL;
  if (modifiers & kModCtrl) flags |= wxACCEL_CTRL;
  if (modifiers & kModAlt) flags |= wxACCEL_ALT;
  if (modifiers & kModShift) flags |= wxACCEL_SHIFT;
  return flags;
}

}  // namespace vexalo::app

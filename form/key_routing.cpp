/*
 * Routes a key press through the command table before the focused control sees it. It tries the
 * everywhere scope first, then the outside-editor or editor scope depending on focus. RunKey runs
 * a command only when one is found, it has an action, and it is enabled in the current command
 * context.
 */
#include "form/key_routing.h"

#include "common/shared_state.h"
#include "form/command_table.h"
#include "lyrics/lyrics_editor.h"

namespace vexalo {

namespace {

bool RunKey(int key, int modifiers, KeyScope scope) {
  const CommandSpec* item = FindKeyCommand(key, modifiers, scope);
  if (item == nullptr || item->action == nullptr) return false;
  const CommandContext context = CurrentCommandContext();
  if (!CommandEnabled(*item, context)) return false;
  item->action(context);
  return true;
}

}  // namespace

bool RouteKeyDown(int key, int modifiers, bool editorHasFocus) {
  OnEditorFocus(editorHasFocus);
  // Once CtrlKeyDown is armed, Ctrl counts as held in the editor even when the platform's modifier
  // bits lack it.
  const int held = editorHasFocus && CtrlKeyDown == 1 ? (modifiers | kModCtrl) : modifiers;
  // Ctrl+Q stamps wherever the focus is; it never reaches the transport's Q (stop).
  if (FindKeyCommand(key, held, KeyScope::Everywhere) != nullptr) return RunKey(key, held, KeyScope::Everywhere);
  if (!editorHasFocus) {
    RunKey(key, modifiers, KeyScope::OutsideEditor);
    return false;
  }
  if (key == kVkControlKey) {
    if (SongShown()) CtrlKeyDown = 1;
    return false;
  }
  return RunKey(key, held, KeyScope::Editor);
}

void RouteKeyUp(int key, bool editorHasFocus) {
  OnEditorFocus(editorHasFocus);
  if (key == kVkControlKey) CtrlKeyDown = 0;
}

}  // namespace vexalo

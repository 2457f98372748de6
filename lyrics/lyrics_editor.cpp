/*
 * Holds the lyrics editor's captured text, caret line, scroll line and focus flags as globals, and
 * refreshes them from the active view on change notifications and on a left button press while the
 * editor has focus. Losing focus also clears CtrlKeyDown. TagToEditorForm rewrites one stored-form
 * time tag in place into its editor form.
 */
#include "lyrics/lyrics_editor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/cp949_chars.h"
#include "common/shared_state.h"
#include "common/text_chars.h"
#include "common/view_port.h"

namespace vexalo {

std::string LyricsTextBuffer;
int CaretLine = 0;
int FirstVisibleLine = 0;
int EditorHasFocus = 0;
int CtrlKeyDown = 0;
int AutoAdvance = 0;

bool CaptureEditorText() {
  ViewPort* view = ActiveView.load();
  if (view == nullptr) return false;
  CaretLine = std::max(0, view->EditorCaretLine());
  FirstVisibleLine = std::max(0, view->EditorFirstVisibleLine());
  const std::string text = view->GetEditorText();
  // The held length stops at the first zero byte, so anything after an embedded zero is dropped
  // before the size check.
  std::string_view held(text.data(), std::min(text.size(), std::strlen(text.c_str())));
  const bool whole = held.size() <= kMaxEditorTextBytes;
  // CharPrefix chooses a cut at or below the limit, and whole stays false so callers know the
  // buffer is a truncated copy.
  if (!whole) held = held.substr(0, CharPrefix(held, kMaxEditorTextBytes));
  LyricsTextBuffer.assign(held);
  return whole;
}

void TagToEditorForm(int longTag, std::span<char, kTagTextBytes> tag) {
  const std::string_view stored(tag.data(), tag.size());
  const std::size_t length = longTag != 0 ? StoredLongTagAt(stored, 0) : StoredShortTagAt(stored, 0);
  if (length == 0) return;
  std::array<char, kTagTextBytes> result{};
  std::size_t n = 0;
  auto put = [&](std::string_view bytes) {
    for (char c : bytes) result[n++] = c;
  };
  put(longTag != 0 ? kEditorLongMark : kEditorShortMark);
  // Drops two bytes at the front and the two before `length`, keeping only what lies between the
  // stored marks.
  put(stored.substr(2, length - 4));
  put(kEditorCloseMark);
  // The two bytes just past the stored tag are carried over after the close mark.
  result[n++] = tag[length];
  result[n++] = tag[length + 1];
  // Cleared, then the result up to its first zero byte.
  std::fill(tag.begin(), tag.end(), '\0');
  for (std::size_t i = 0; i < n && result[i] != '\0'; ++i) tag[i] = result[i];
}

void OnEditorChange() { CaptureEditorText(); }

void OnEditorFocus(bool gained) {
  EditorHasFocus = gained ? 1 : 0;
  // A Ctrl released outside the editor sends no key up here; a later Q must not stamp.
  if (!gained) CtrlKeyDown = 0;
}

void OnPreLeftButtonDown(bool editorHasFocus) {
  OnEditorFocus(editorHasFocus);
  if (editorHasFocus) CaptureEditorText();
}

}  // namespace vexalo

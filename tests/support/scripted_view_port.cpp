/*
 * Implements the scripted test ViewPort. Methods take the recursive lock, then either record what
 * the program asked for or answer from queues the test filled beforehand. Recorded items include
 * message boxes, dialog requests, control and status texts with their histories, and slider
 * positions. Question boxes and file dialogs take their queued answers front first, so a test must
 * queue them in the order the code under test asks, and an empty queue throws std::logic_error.
 * The editor is a plain byte string with caret, selection and scroll indices. AcquireCanvas keeps
 * the lock held until ReleaseCanvas, so no other call can run while a drawing is in progress.
 */
#include "support/scripted_view_port.h"

#include <algorithm>
#include <stdexcept>

namespace vexalo::test {

namespace {
// Handed out by AcquireCanvas when the constructor got no canvas, so callers get a reference
// either way.
NullCanvas g_nullCanvas;
}

// Ok boxes are only recorded and need no queued answer; any other style takes the next queued
// answer, and an unscripted question throws after the box is already recorded.
Answer ScriptedViewPort::MessageBox(const std::string& text, const std::string& t, MessageStyle style) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  messages.push_back({text, t, style, {}});
  if (style == MessageStyle::Ok) return Answer::Ok;
  if (answers.empty()) throw std::logic_error("unscripted question: " + text);
  Answer a = answers.front();
  answers.pop_front();
  return a;
}

// `before` is the slot MessageBox appends to, so the reason lands on that entry. The recursive
// mutex lets MessageBox lock again without deadlock. If MessageBox throws for an unscripted
// question, the entry stays recorded without its reason.
Answer ScriptedViewPort::MessageBoxWhy(const std::string& text, const std::string& reason, const std::string& t,
                                       MessageStyle style) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  const std::size_t before = messages.size();
  const Answer a = MessageBox(text, t, style);
  if (messages.size() > before) messages[before].reason = reason;
  return a;
}

// The request is recorded before the queue is checked, so a throwing call still shows up in
// `dialogs`. A queued empty optional is returned as it is.
std::optional<FileChoice> ScriptedViewPort::FileDialog(const FileDialogRequest& request) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  dialogs.push_back(request);
  if (files.empty()) throw std::logic_error("unscripted file dialog: " + request.title);
  auto choice = files.front();
  files.pop_front();
  return choice;
}

std::string ScriptedViewPort::GetEditorText() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return editorText;
}

// Resets caret, selection and scroll to 0 and counts the call. A test can tell this full
// replacement from SetControlText(1001, ...), which changes editorText but leaves the caret and
// editorTextSets alone.
void ScriptedViewPort::SetEditorText(const std::string& cp949) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  editorText = cp949;
  caretIndex = 0;
  selectionEnd = 0;
  firstVisibleLine = 0;  // a real editor shows a new text from its top
  ++editorTextSets;
}

int ScriptedViewPort::EditorCaretLine() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  int limit = std::min<int>(caretIndex, static_cast<int>(editorText.size()));
  return static_cast<int>(std::count(editorText.begin(), editorText.begin() + limit, '\n'));
}

int ScriptedViewPort::EditorLineIndex(int line) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (line < 0) return -1;
  int index = 0;
  for (int n = 0; n < line; ++n) {
    auto nl = editorText.find('\n', index);
    if (nl == std::string::npos) return -1;
    index = static_cast<int>(nl) + 1;
  }
  return index;
}

// Stores the values unclamped and in the given order; EditorPaste and EditorGetSelection clamp and
// order them when they use them.
void ScriptedViewPort::EditorSelect(int from, int to) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  caretIndex = from;
  selectionEnd = to;
}

// Clamped only at 0; scrolling past the last line is not limited.
void ScriptedViewPort::EditorScroll(int lines) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  firstVisibleLine = std::max(0, firstVisibleLine + lines);
}

int ScriptedViewPort::EditorFirstVisibleLine() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return firstVisibleLine;
}

// Replaces bytes [caret, selectionEnd) with the clipboard. An end below the caret is raised to the
// caret, so a reversed selection becomes an insert. The caret then collapses after the pasted
// bytes. For "abcd" with caret 1, end 3 and clipboard "XY", the text becomes "aXYd" with the caret
// at 3.
void ScriptedViewPort::EditorPaste() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  int at = std::clamp(caretIndex, 0, static_cast<int>(editorText.size()));
  int end = std::clamp(selectionEnd, at, static_cast<int>(editorText.size()));
  editorText.replace(at, end - at, clipboard);
  caretIndex = selectionEnd = at + static_cast<int>(clipboard.size());
}

// Orders caret and selection end so that from <= to, each clamped to [0, size] of the current
// text.
void ScriptedViewPort::EditorGetSelection(int& from, int& to) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  const int size = static_cast<int>(editorText.size());
  from = std::clamp(std::min(caretIndex, selectionEnd), 0, size);
  to = std::clamp(std::max(caretIndex, selectionEnd), 0, size);
}

// Only stored, for tests to read.
void ScriptedViewPort::EditorSetLimit(int bytes) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  editorLimit = bytes;
}

// Id 1001 shares editorText with GetControlText and the Editor* methods; other ids store CP949 and
// clear their name flag. Every call, including those for 1001, is appended to controlTextHistory.
void ScriptedViewPort::SetControlText(int id, const std::string& cp949) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (id == 1001) {
    editorText = cp949;
  } else {
    controlTexts[id] = cp949;
    nameControls[id] = false;
  }
  controlTextHistory.emplace_back(id, cp949);
}

// Marks the stored text as UTF-8 through nameControls, so a test can tell which encoding a
// control's entry in controlTexts holds.
void ScriptedViewPort::SetControlNameText(int id, const std::string& utf8) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  controlTexts[id] = utf8;
  nameControls[id] = true;
  controlTextHistory.emplace_back(id, utf8);
}

// operator[] inserts an empty entry for an id never set, so unknown controls read as "".
std::string ScriptedViewPort::GetControlText(int id) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (id == 1001) return editorText;
  return controlTexts[id];
}

// An id never set reads as false, and IsChecked adds it to the map.
bool ScriptedViewPort::IsChecked(int id) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return checks[id];
}

void ScriptedViewPort::SetChecked(int id, bool checked) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  checks[id] = checked;
}

// An id with no scripted rectangle gets a value-initialised Rect.
Rect ScriptedViewPort::ControlRect(int id) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return controlRects[id];
}

void ScriptedViewPort::SetFocus(int id) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  focus = id;
}

void ScriptedViewPort::SetSliderRange(int min, int max) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  sliderMin = min;
  sliderMax = max;
}

// Every position is appended, repeats included, so a test can see each move, not only the last.
void ScriptedViewPort::SetSliderPos(int pos) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  sliderPos = pos;
  sliderHistory.push_back(pos);
}

int ScriptedViewPort::GetSliderPos() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return sliderPos;
}

void ScriptedViewPort::EnableSlider(bool enabled) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  sliderEnabled = enabled;
}

// Clears the pane's name flag, so statusTexts[pane] is read as CP949; SetStatusNameText below sets
// the flag for UTF-8.
void ScriptedViewPort::SetStatusText(int pane, const std::string& cp949) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  statusTexts[pane] = cp949;
  nameStatus[pane] = false;
  statusHistory.emplace_back(pane, cp949);
}

void ScriptedViewPort::SetStatusNameText(int pane, const std::string& utf8) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  statusTexts[pane] = utf8;
  nameStatus[pane] = true;
  statusHistory.emplace_back(pane, utf8);
}

void ScriptedViewPort::SetTitle(const std::string& utf8) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  title = utf8;
}

void ScriptedViewPort::SetClipboardText(const std::string& cp949) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  clipboard = cp949;
}

void ScriptedViewPort::SetMouseCursor(int cursorId) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  mouseCursor = cursorId;
}

// Locks without a guard and stays locked until ReleaseCanvas. Each AcquireCanvas must be paired
// with one ReleaseCanvas on the same thread, because a recursive_mutex must be unlocked by its
// owner. canvasLeases counts acquisitions and is never decremented.
Canvas& ScriptedViewPort::AcquireCanvas() {
  lock.lock();  // held for the whole drawing, released in ReleaseCanvas
  ++canvasLeases;
  return m_canvas ? *m_canvas : g_nullCanvas;
}

// Balances the lock taken in AcquireCanvas.
void ScriptedViewPort::ReleaseCanvas(Canvas&) { lock.unlock(); }

// Calls EditorLineIndex while already holding the lock, which the recursive mutex allows. A line
// past the end (index -1) puts the caret at the end of the text, and the selection collapses onto
// the caret.
void ScriptedViewPort::PutCaretOnLine(int line) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  int index = EditorLineIndex(line);
  caretIndex = selectionEnd = index < 0 ? static_cast<int>(editorText.size()) : index;
}

}  // namespace vexalo::test

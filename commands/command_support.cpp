/*
 * Helpers the file commands share: message boxes and questions shown through the active view, the
 * copy of lyrics between the editor and LyricsTextBuffer, and name checks for dialog paths. With
 * no active view, each message helper shows nothing, AskUser answers false and AskUserOrCancel
 * answers Cancel.
 */
#include "commands/command_support.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/control_ids.h"
#include "common/input_file.h"
#include "common/shared_state.h"
#include "common/text_chars.h"
#include "common/view_port.h"
#include "lyrics/lyrics_editor.h"

namespace vexalo {

void TellUser(const std::string& text) {
  if (ViewPort* view = ActiveView.load()) view->MessageBox(text, kProductTitle, MessageStyle::Ok);
}

void TellUserWhy(const std::string& text, const std::string& reason) {
  ViewPort* view = ActiveView.load();
  if (!view) return;
  // The reason goes into the prompt pane before the box opens, and only when there is one. An
  // empty reason leaves the pane as it was.
  if (!reason.empty()) view->SetStatusNameText(kPanePrompt, " " + reason + " ");
  view->MessageBoxWhy(text, reason, kProductTitle, MessageStyle::Ok);
}

void ShowRewriteNotice(const std::string& text) {
  // Standard error is written first, so the notice is kept even when no view exists to show it.
  std::fprintf(stderr, "%s\n", text.c_str());
  if (ViewPort* view = ActiveView.load()) view->SetStatusNameText(kPanePrompt, " " + text + " ");
}

std::string CannotOpenReason(const std::string& path, const std::string& name) {
  std::string why = InputProblem(path);
  // When InputProblem names no problem, a generic reason stands in. For path "/a/b.lrc" and an
  // empty name, this gives "cannot open '/a/b.lrc': it cannot be read".
  if (why.empty()) why = "it cannot be read";
  return "cannot open '" + (name.empty() ? path : name) + "': " + why;
}

bool AskUser(const std::string& text) {
  ViewPort* view = ActiveView.load();
  return view && view->MessageBox(text, kProductTitle, MessageStyle::YesNo) == Answer::Yes;
}

Answer AskUserOrCancel(const std::string& text) {
  ViewPort* view = ActiveView.load();
  return view ? view->MessageBox(text, kProductTitle, MessageStyle::YesNoCancel) : Answer::Cancel;
}

bool CaptureLyrics(std::string& out) {
  bool whole = CaptureEditorText();
  // out is filled even when the capture was incomplete. The caller must check the returned flag
  // before saving out.
  out = LyricsTextBuffer;
  return whole;
}

void StoreLyrics(const std::string& text) {
  const std::string_view held = UpToZero(text);
  // The text is cut at its first zero byte, then to the prefix that CharPrefix allows within
  // kMaxEditorTextBytes, so the buffer never holds more than the editor limit.
  LyricsTextBuffer.assign(held.substr(0, CharPrefix(held, kMaxEditorTextBytes)));
}

bool HasExtension(std::string_view path, std::string_view extension) {
  // A path no longer than the extension is refused, so ".mp3" alone does not count as a file
  // ending in ".mp3".
  if (path.size() <= extension.size()) return false;
  std::string_view tail = path.substr(path.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

std::string FolderOfChoice(const std::string& path, const std::string& name) {
  // When path ends with name, that suffix is cut off. For "/m/song.mp3" with name "song.mp3", this
  // gives "/m/". An empty name always matches, so the whole path is returned.
  if (name.size() <= path.size() && path.compare(path.size() - name.size(), name.size(), name) == 0)
    return path.substr(0, path.size() - name.size());
  // Otherwise the folder is everything up to and including the last '/'. A path with no '/' gives
  // an empty folder.
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// With no zero byte, find returns npos and substr keeps the whole text.
std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace vexalo

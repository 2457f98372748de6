/*
 * Tells a lyrics text's form from how it begins and sends TTML and ASS documents to their readers.
 * LyricsDocumentKindOf looks past a UTF-8 byte-order mark and leading blanks, then checks for an
 * XML head or comment, a <tt element, or "[script info]" in any letter case; anything else counts
 * as LRC. ImportLyricsDocument strips the mark again and copies the chosen reader's result into
 * one common shape.
 */
#include "sync/lyrics_document.h"

#include "sync/ass_format.h"
#include "sync/ttml_format.h"

namespace vexalo {

namespace {

// Skips the UTF-8 byte-order mark, then spaces, tabs and line breaks; a text of blanks only gives
// an empty view.
std::string_view WithoutLead(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// Only letters of `text` are folded to lower case, so `head` must be written in lower case to
// match.
bool StartsWithNoCase(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != head[i]) return false;
  }
  return true;
}

}  // namespace

LyricsDocumentKind LyricsDocumentKindOf(std::string_view text) {
  const std::string_view lead = WithoutLead(text);
  if (lead.substr(0, 5) == "<?xml" || lead.substr(0, 4) == "<!--") return LyricsDocumentKind::kTtml;
  // The character after "<tt" must end the name (a blank, '>', or the end of the text) or be ':',
  // so a name such as "<ttx" is not taken for TTML.
  if (lead.substr(0, 3) == "<tt" && (lead.size() == 3 || lead[3] == ' ' || lead[3] == '>' || lead[3] == '\t' ||
                                     lead[3] == '\r' || lead[3] == '\n' || lead[3] == ':'))
    return LyricsDocumentKind::kTtml;
  if (StartsWithNoCase(lead, "[script info]")) return LyricsDocumentKind::kAss;
  return LyricsDocumentKind::kLrc;
}

const char* LyricsDocumentName(LyricsDocumentKind kind) {
  switch (kind) {
    case LyricsDocumentKind::kTtml: return "TTML";
    case LyricsDocumentKind::kAss: return "ASS";
    default: return "LRC";
  }
}

LyricsDocumentImport ImportLyricsDocument(std::string_view text, LyricsDocumentKind kind) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  LyricsDocumentImport out;
  if (kind == LyricsDocumentKind::kTtml) {
    TtmlImport ttml = TtmlToEditorForm(text);
    out = {ttml.ok, std::move(ttml.editorText), std::move(ttml.problems)};
  } else if (kind == LyricsDocumentKind::kAss) {
    AssImport ass = AssToEditorForm(text);
    out = {ass.ok, std::move(ass.editorText), std::move(ass.problems)};
  } else {
    out.problems.push_back({0, "not a TTML or ASS document"});
  }
  return out;
}

}  // namespace vexalo

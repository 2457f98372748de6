#include "syncmp3/lyrics_frames.h"

#include <algorithm>
#include <optional>

#include "common/text_codec.h"
#include "sync/lyrics_file_text.h"
#include "sync/timed_lyrics.h"
#include "common/text_chars.h"
#include "sync/word_timing.h"

namespace vexalo {

namespace {

unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

struct FrameStrings {
  unsigned char encoding = kId3Latin1;
  std::vector<std::string> encoded;  // each without terminator
};

bool IsUtf8BeyondAscii(std::string_view bytes);

// The frame's strings in one encoding: ISO-8859-1 when every one of them fits, and its bytes would
// not be taken for UTF-8 by a reader (as this one takes them); else UTF-16.
FrameStrings EncodeStrings(const std::vector<std::string>& utf8) {
  FrameStrings result;
  for (const std::string& s : utf8) {
    std::optional<std::string> latin1 = Utf8ToLatin1(s);
    if (!latin1 || IsUtf8BeyondAscii(*latin1)) {
      result.encoding = kId3Utf16;
      break;
    }
    result.encoded.push_back(std::move(*latin1));
  }
  if (result.encoding == kId3Utf16) {
    result.encoded.clear();
    for (const std::string& s : utf8) result.encoded.push_back("\xFF\xFE" + Utf8ToUtf16(s, false));
  }
  return result;
}

std::string Terminator(unsigned char encoding) {
  return encoding == kId3Utf16 || encoding == kId3Utf16Be ? std::string(2, '\0') : std::string(1, '\0');
}

// Whether bytes marked ISO-8859-1 are UTF-8 beyond ASCII: a writer that put UTF-8 there.
bool IsUtf8BeyondAscii(std::string_view bytes) {
  bool beyond = false;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = NextUtf8(bytes, i, c);
    if (n == 0) return false;
    beyond = true;
    i += n;
  }
  return beyond;
}

// How a frame's strings are read: the byte order of UTF-16 strings without a mark (the
// description's, or little-endian), and whether ISO-8859-1 text turned out to be UTF-8.
struct StringReading {
  bool bigEndianUnmarked = false;
  bool utf8InLatin1 = false;
};

// One string of the frame's encoding from `pos`: up to its terminator, or to the end when
// `terminated` is false or no terminator comes. Returns UTF-8; pos moves past the terminator.
bool ReadString(std::string_view body, std::size_t& pos, unsigned char encoding, bool terminated,
                std::string& utf8, StringReading& reading) {
  const bool wide = encoding == kId3Utf16 || encoding == kId3Utf16Be;
  std::size_t end = pos;
  std::size_t next = body.size();
  if (wide) {
    while (end + 1 < body.size() && !(body[end] == '\0' && body[end + 1] == '\0')) end += 2;
    if (end + 1 < body.size()) {
      next = end + 2;
    } else {
      if (terminated) return false;
      end = body.size();
    }
  } else {
    end = body.find('\0', pos);
    if (end == std::string_view::npos) {
      if (terminated) return false;
      end = body.size();
    } else {
      next = end + 1;
    }
  }
  std::string_view raw = body.substr(pos, end - pos);
  pos = next;
  switch (encoding) {
    case kId3Latin1:
      if (IsUtf8BeyondAscii(raw)) {
        utf8 = std::string(raw);
        reading.utf8InLatin1 = true;
      } else {
        utf8 = Latin1ToUtf8(raw);
      }
      break;
    case kId3Utf16: {
      bool bigEndian = reading.bigEndianUnmarked;
      if (raw.size() >= 2 && Byte(raw, 0) == 0xFE && Byte(raw, 1) == 0xFF) {
        bigEndian = true;
        raw.remove_prefix(2);
      } else if (raw.size() >= 2 && Byte(raw, 0) == 0xFF && Byte(raw, 1) == 0xFE) {
        bigEndian = false;
        raw.remove_prefix(2);
      }
      utf8 = Utf16ToUtf8(raw, bigEndian);
      break;
    }
    case kId3Utf16Be:
      if (raw.size() >= 2 && Byte(raw, 0) == 0xFE && Byte(raw, 1) == 0xFF) raw.remove_prefix(2);
      utf8 = Utf16ToUtf8(raw, true);
      break;
    default:
      // UTF-8 as far as it is UTF-8: a byte that begins no character stands as U+FFFD.
      utf8.clear();
      for (std::size_t i = 0; i < raw.size();) {
        char32_t c = 0;
        const std::size_t n = NextUtf8(raw, i, c);
        AppendUtf8(utf8, n == 0 ? 0xFFFD : c);
        i += n == 0 ? 1 : n;
      }
      break;
  }
  return true;
}

// Encoding, language and description: the head both frames share (SYLT has two bytes between
// language and description, given as `between`).
bool ReadHead(std::string_view body, std::size_t between, ParsedLyricsFrame& out, std::size_t& pos,
              std::string& why, StringReading& reading) {
  if (body.size() < 4 + between) {
    why = "the frame is too short";
    return false;
  }
  out.encoding = Byte(body, 0);
  if (out.encoding > kId3Utf8) {
    why = "the frame names an unknown text encoding";
    return false;
  }
  out.key.language = LyricsLanguageOrDefault(body.substr(1, 3));
  pos = 4 + between;
  // UTF-16 strings without a mark of their own read in the order of the description's.
  reading.bigEndianUnmarked = out.encoding == kId3Utf16 && body.size() >= pos + 2 && Byte(body, pos) == 0xFE &&
                              Byte(body, pos + 1) == 0xFF;
  if (!ReadString(body, pos, out.encoding, true, out.key.description, reading)) {
    why = "the frame's description has no end";
    return false;
  }
  return true;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

}  // namespace

std::string LyricsLanguageOrDefault(std::string_view language) {
  if (language.size() != 3) return kDefaultLyricsLanguage;
  std::string out;
  for (char c : language) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c < 'a' || c > 'z') return kDefaultLyricsLanguage;
    out.push_back(c);
  }
  return out;
}

namespace {

// The word lyrics as a frame by word holds them: normalised, but every line's end kept (an end at
// its line's start or before its last word is still a time the lyrics have), so none is lost; a
// mark before nothing but blanks times no word (a reader takes it for the line's end): its blanks
// join the word before.
WordLyrics SyltWordLyrics(const WordLyrics& lyrics) {
  WordLyrics normalized = NormalizedWordLyrics(lyrics);
  for (std::size_t i = 0; i < normalized.lines.size() && i < lyrics.lines.size(); ++i) {
    WordLine& line = normalized.lines[i];
    if (lyrics.lines[i].end && !line.end) line.end = RoundToHundredths(*lyrics.lines[i].end);
    std::vector<WordSpan> spans;
    for (WordSpan& span : line.spans) {
      if (!spans.empty() && span.text.find_first_not_of(" \t") == std::string::npos) {
        spans.back().text += span.text;
        continue;
      }
      spans.push_back(std::move(span));
    }
    line.spans = std::move(spans);
  }
  return normalized;
}

struct SyltEntry {
  std::string text;
  std::uint32_t millis = 0;
};

// Per group in time order its text; every entry after the first opens its line with a line break,
// the first only when its text begins with an empty line, which a reader would otherwise take for
// that opening break.
std::vector<SyltEntry> GroupEntries(std::string_view editorText) {
  std::vector<SyltEntry> entries;
  for (PlainTimedText& group : PlainGroupsInTimeOrder(editorText)) {
    const bool opening = !entries.empty() || (!group.text.empty() && IsBreak(group.text[0]));
    entries.push_back(SyltEntry{(opening ? "\n" : "") + group.text, group.millis});
  }
  return entries;
}

// Word-timed lyrics: an entry per word, the line's first entry opening with a line break (text
// before the line's first word mark, or its first word when that begins at the line's start, is
// the line's entry); a line's end an entry of a line break alone. The very first entry opens with
// one too: a reader takes a frame without any line break for one line per entry.
std::vector<SyltEntry> SyllableEntries(const WordLyrics& lyrics) {
  std::vector<SyltEntry> entries;
  auto open = [&](std::string text, std::uint32_t millis) { entries.push_back(SyltEntry{"\n" + text, millis}); };
  for (const WordLine& line : SyltWordLyrics(lyrics).lines) {
    std::size_t s = 0;
    if (!line.spans.empty() && !line.spans[0].millis) {
      open(line.spans[0].text, line.start);
      s = 1;
    } else {
      open("", line.start);
    }
    for (; s < line.spans.size(); ++s) {
      // A word's text never begins with a break: the reader would take it for a new line.
      std::string text = line.spans[s].text;
      if (!text.empty() && IsBreak(text[0])) entries.back().text.push_back('\n'), text.erase(0, 1);
      entries.push_back(SyltEntry{std::move(text), *line.spans[s].millis});
    }
    if (line.end) entries.push_back(SyltEntry{"\n", *line.end});
  }
  return entries;
}

}  // namespace

std::string BuildSyltBody(std::string_view editorText, const LyricsFrameKey& key) {
  // Word marks that say no more than their line's start (a mark at the start of it) leave the
  // lyrics timed by lines: those are built by groups, as they read back.
  const WordLyrics words = ReadWordLyrics(editorText);
  const std::vector<SyltEntry> entries =
      NormalizedWordLyrics(words).HasWordTimes() ? SyllableEntries(words) : GroupEntries(editorText);
  std::vector<std::string> strings;
  strings.reserve(entries.size() + 1);
  strings.push_back(key.description);
  for (const SyltEntry& entry : entries) strings.push_back(entry.text);
  const FrameStrings encoded = EncodeStrings(strings);
  const std::string end = Terminator(encoded.encoding);

  std::string body;
  body.push_back(static_cast<char>(encoded.encoding));
  body += LyricsLanguageOrDefault(key.language);
  body.push_back(static_cast<char>(kSyltMillisFormat));
  body.push_back(static_cast<char>(kSyltLyricsType));
  body += encoded.encoded[0] + end;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    body += encoded.encoded[k + 1] + end;
    const std::uint32_t t = entries[k].millis;
    body.push_back(static_cast<char>(t >> 24));
    body.push_back(static_cast<char>(t >> 16 & 0xFF));
    body.push_back(static_cast<char>(t >> 8 & 0xFF));
    body.push_back(static_cast<char>(t & 0xFF));
  }
  return body;
}

std::string BuildUsltBody(std::string_view editorText, const LrcTags& tags, const LyricsFrameKey& key) {
  return BuildUsltTextBody(EditorFormToLrc(editorText, tags, LrcStyle::kPlain, "\n"), key);
}

std::string BuildUsltTextBody(std::string_view text, const LyricsFrameKey& key) {
  const std::string lrc(text);
  const FrameStrings encoded = EncodeStrings({key.description, lrc});
  std::string body;
  body.push_back(static_cast<char>(encoded.encoding));
  body += LyricsLanguageOrDefault(key.language);
  body += encoded.encoded[0] + Terminator(encoded.encoding);
  body += encoded.encoded[1];
  return body;
}

std::string BuildId3Frame(std::string_view id, std::string_view body, int majorVersion) {
  std::string frame(id.substr(0, 4));
  frame.resize(4, ' ');
  const std::uint32_t n = static_cast<std::uint32_t>(body.size());
  if (majorVersion == 4) {
    for (int shift : {21, 14, 7, 0}) frame.push_back(static_cast<char>(n >> shift & 0x7F));
  } else {
    for (int shift : {24, 16, 8, 0}) frame.push_back(static_cast<char>(n >> shift & 0xFF));
  }
  frame.append(2, '\0');
  frame.append(body);
  return frame;
}

std::optional<LyricsFrameKey> LyricsFrameKeyOf(std::string_view id, std::string_view dataHead) {
  if (id != "SYLT" && id != "USLT") return std::nullopt;
  ParsedLyricsFrame parsed;
  std::size_t pos = 0;
  std::string why;
  StringReading reading;
  if (!ReadHead(dataHead, id == "SYLT" ? 2 : 0, parsed, pos, why, reading)) return std::nullopt;
  // The language as the frame holds it, so that only a frame of exactly this key is replaced.
  parsed.key.language = std::string(dataHead.substr(1, 3));
  for (char& c : parsed.key.language)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return parsed.key;
}

SyncMp3ExtraFrames LyricsFramesForSave(std::string_view editorText, const LrcTags& tags,
                                       const LyricsFramesChoice& choice) {
  SyncMp3ExtraFrames extra;
  LyricsFrameKey key = choice.key;
  key.language = LyricsLanguageOrDefault(key.language);
  if (choice.sylt && !ReadTimedLyrics(editorText).groups.empty())
    extra.frames += BuildId3Frame("SYLT", BuildSyltBody(editorText, key));
  if (choice.uslt && !editorText.empty())
    extra.frames += BuildId3Frame("USLT", choice.usltText.empty() ? BuildUsltBody(editorText, tags, key)
                                                                  : BuildUsltTextBody(choice.usltText, key));
  const bool sylt = choice.sylt, uslt = choice.uslt;
  extra.replaces = [key, sylt, uslt](std::string_view id, std::string_view head, bool earlierSave) {
    if (!((id == "SYLT" && sylt) || (id == "USLT" && uslt))) return false;
    const std::optional<LyricsFrameKey> found = LyricsFrameKeyOf(id, head);
    return found && (found->description == key.description || earlierSave);
  };
  return extra;
}

bool ParseSyltBody(std::string_view body, ParsedLyricsFrame& out, std::string& why, double millisPerMpegFrame) {
  out = ParsedLyricsFrame{};
  std::size_t pos = 0;
  StringReading reading;
  if (!ReadHead(body, 2, out, pos, why, reading)) return false;
  out.timeFormat = Byte(body, 4);
  out.contentType = Byte(body, 5);
  if (out.timeFormat == kSyltMpegFramesFormat && millisPerMpegFrame <= 0) {
    why = "its times are MPEG frames, and the length of the audio's frames is not known";
    return false;
  }
  if (out.timeFormat != kSyltMillisFormat && out.timeFormat != kSyltMpegFramesFormat) {
    why = "its time stamp format " + std::to_string(out.timeFormat) + " is neither MPEG frames nor milliseconds";
    return false;
  }
  struct Entry {
    std::uint32_t millis;
    std::string text;
  };
  std::vector<Entry> entries;
  while (pos < body.size()) {
    Entry entry;
    const std::size_t from = pos;
    if (!ReadString(body, pos, out.encoding, true, entry.text, reading) || pos + 4 > body.size()) {
      // A last entry cut short: the complete ones before it are kept.
      out.cutBytes = body.size() - from;
      break;
    }
    std::uint64_t stamp = static_cast<std::uint32_t>(Byte(body, pos)) << 24 | Byte(body, pos + 1) << 16 |
                          Byte(body, pos + 2) << 8 | Byte(body, pos + 3);
    if (out.timeFormat == kSyltMpegFramesFormat)
      stamp = static_cast<std::uint64_t>(static_cast<double>(stamp) * millisPerMpegFrame + 0.5);
    entry.millis = static_cast<std::uint32_t>(std::min<std::uint64_t>(stamp, kMaxLongTagMillis));
    pos += 4;
    entries.push_back(std::move(entry));
  }
  out.utf8InLatin1 = reading.utf8InLatin1;
  if (entries.empty() && out.cutBytes != 0) {
    why = "entry 1 is cut off";
    return false;
  }
  out.entries = entries.size();
  const bool anyBreak = std::any_of(entries.begin(), entries.end(), [](const Entry& e) {
    return e.text.find_first_of("\r\n") != std::string::npos;
  });

  struct Group {
    std::uint32_t millis;
    std::vector<std::string> lines;
  };
  std::vector<Group> groups;
  bool lineEnded = true;
  for (Entry& entry : entries) {
    std::string_view text = entry.text;
    const bool startsLine = !anyBreak || groups.empty() || lineEnded || (!text.empty() && IsBreak(text[0]));
    if (!text.empty() && IsBreak(text[0]))
      text.remove_prefix(text.size() > 1 && text[0] == '\r' && text[1] == '\n' ? 2 : 1);
    lineEnded = !text.empty() && IsBreak(text.back());
    while (!text.empty() && IsBreak(text.back())) text.remove_suffix(1);
    const std::uint32_t millis = std::min(entry.millis, kMaxLongTagMillis);
    std::vector<std::string> lines;
    for (std::string_view line : SplitLines(text).lines) lines.emplace_back(line);
    if (startsLine) {
      groups.push_back(Group{millis, std::move(lines)});
      continue;
    }
    Group& group = groups.back();
    if (group.lines.empty()) group.lines.emplace_back();
    group.lines.back() += EditorShortTag(millis);
    if (!lines.empty()) {
      group.lines.back() += lines.front();
      group.lines.insert(group.lines.end(), std::make_move_iterator(lines.begin() + 1),
                         std::make_move_iterator(lines.end()));
    }
  }
  for (const Group& group : groups) {
    out.editorText += EditorLongTag(group.millis) + "\r\n";
    out.editorText += JoinLines(group.lines);
  }
  // Entries by word come into the editor as the next save writes them (the word model, times to
  // the hundredth, marks that time no text or only their line's start left out): an empty entry
  // that ends a line (another program's line end) becomes a group without lyric at its time, as
  // this program's line end reads back; so the lyrics read the same after every save.
  if (out.editorText.find(kEditorShortMark) != std::string::npos)
    out.editorText = WordLyricsToEditorForm(SyltWordLyrics(ReadWordLyrics(out.editorText)));
  return true;
}

bool ParseUsltBody(std::string_view body, ParsedLyricsFrame& out, std::string& why) {
  out = ParsedLyricsFrame{};
  std::size_t pos = 0;
  StringReading reading;
  if (!ReadHead(body, 0, out, pos, why, reading)) return false;
  std::string text;
  ReadString(body, pos, out.encoding, false, text, reading);
  out.utf8InLatin1 = reading.utf8InLatin1;
  // A TTML document or ASS script that reads as one; one that does not is taken as text.
  if (const LyricsDocumentKind kind = LyricsDocumentKindOf(text); kind != LyricsDocumentKind::kLrc) {
    LyricsDocumentImport imported = ImportLyricsDocument(text, kind);
    if (imported.ok && !imported.editorText.empty()) {
      out.document = kind;
      out.lrc = !ReadTimedLyrics(imported.editorText).groups.empty();
      out.editorText = std::move(imported.editorText);
      for (const LrcProblem& problem : imported.problems) out.documentNotes.push_back(problem.text);
      return true;
    }
  }
  // Text without a stamp is read by the LRC reader too, as a stamp-less LRC file is: the text the
  // writer escaped (a line that would read as a stamp or an ID tag) comes back as it was.
  LrcImport imported = LrcToEditorForm(text);
  out.lrc = imported.stampedLines != 0;
  out.editorText = std::move(imported.editorText);
  out.tags = std::move(imported.tags);
  // Plain lyrics end their last line, as lines joined for the editor do.
  if (!out.lrc && !out.editorText.empty() && out.editorText.back() != '\n') out.editorText += "\r\n";
  return true;
}

}  // namespace vexalo

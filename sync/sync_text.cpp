#include "sync/sync_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "common/cp949_chars.h"
#include "common/text_chars.h"
#include "common/text_codec.h"

namespace vexalo {

namespace {

constexpr unsigned char kMark = kStoredMarkLead;
constexpr unsigned char kLongOpen = kStoredLongOpen;
constexpr unsigned char kClose = kStoredClose;
constexpr std::size_t kMaxGroupText = 512;

// The text up to its first zero byte, as a zero-terminated buffer would hold it.
std::string_view UpToZero(std::string_view text) {
  const auto zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

// Reads byte k, or 0 past the end: the conversions work in zeroed areas.
struct Bytes {
  std::string_view s;
  unsigned char operator[](std::size_t k) const {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : 0;
  }
};

int TwoDigitNumber(unsigned char a, unsigned char b) {
  auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
  if (!digit(a)) return 0;
  if (!digit(b)) return a - '0';
  return (a - '0') * 10 + (b - '0');
}


// Editor tags written with other marks: the stored characters, or the stored bytes of a panel
// block.
std::string WithTagMarks(std::string_view editor, std::string_view longOpen, std::string_view shortOpen,
                         std::string_view close) {
  std::string out;
  out.reserve(editor.size() + editor.size() / 8);
  for (std::size_t i = 0; i < editor.size();) {
    const std::size_t longTag = EditorLongTagAt(editor, i);
    const std::size_t tag = longTag != 0 ? longTag : EditorShortTagAt(editor, i);
    if (tag == 0) {
      // Every editor mark begins with the byte 0xC2: up to the next one all is text.
      const std::size_t next = std::min(editor.find('\xC2', NextChar(editor, i)), editor.size());
      out.append(editor.substr(i, next - i));
      i = next;
      continue;
    }
    out.append(longTag != 0 ? longOpen : shortOpen);
    out.append(editor.substr(i + kEditorTagDigitsAt, tag - kEditorTagDigitsAt - kEditorCloseMark.size()));
    out.append(close);
    i += tag;
  }
  return out;
}

// What the block builder needs of the text's encoding: where a character ends, and the bytes it
// counts towards a group's 512 (its CP949 form's).
struct BlockCoding {
  std::size_t (*next)(std::string_view, std::size_t);
  std::size_t (*weight)(std::string_view, std::size_t, std::size_t);
  std::size_t area;        // the scan stops here
  std::size_t maxEntries;
  // UTF-8, where no character weighs more than its bytes: a group's text is found by looking for
  // the next mark, and taken whole when its bytes cannot pass 512.
  bool utf8 = false;
};

std::size_t Cp949Weight(std::string_view, std::size_t from, std::size_t to) { return to - from; }

std::size_t Utf8Weight(std::string_view text, std::size_t from, std::size_t to) {
  if (to == from + 1) return 1;  // ASCII, or a stored mark byte
  char32_t c = 0;
  DecodeChar(text, from, c);
  return static_cast<std::size_t>(Cp949Columns(c));
}

constexpr BlockCoding kCp949Block{&NextCharacter, &Cp949Weight, kSyncTextAreaBytes, kMaxSyncEntries};
constexpr BlockCoding kPanelBlock{&NextChar, &Utf8Weight, static_cast<std::size_t>(-1), static_cast<std::size_t>(-1),
                                  true};

// UTF-8 text: where the next long tag mark (0xA2 0xE2) begins a character at or after pos, or the
// text's end. (0xA2 is a trail byte in UTF-8: only a stray one begins a character.)
std::size_t NextMarkAt(std::string_view text, std::size_t pos) {
  for (std::size_t at = text.find('\xA2', pos); at != std::string_view::npos; at = text.find('\xA2', at + 1)) {
    if (at + 1 < text.size() && text[at + 1] == '\xE2' && CharStart(text, at) == at) return at;
  }
  return text.size();
}

struct BuiltBlock {
  std::vector<unsigned char> bytes;
  bool reachedArea = false;  // the scan met the end of its area
};

// BuildSyncBlock's walk over the stored text. False with errorText set when the lyrics do not
// begin with a long tag or a group passes 512 bytes.
bool BuildBlock(std::string_view text, const BlockCoding& coding, BuiltBlock& built, std::string& errorText) {
  const Bytes in{text};
  if (in[0] == 0) {
    errorText = kTextDataError000;
    return false;
  }
  std::vector<std::uint32_t> times;
  std::vector<std::uint16_t> lengths;
  std::string texts;
  std::size_t pos = 0;
  do {
    if (pos >= coding.area) break;
    if (!(in[pos] == kMark && in[pos + 1] == kLongOpen) || times.size() >= coding.maxEntries) {
      errorText = kTextDataError000;
      return false;
    }
    const int hh = TwoDigitNumber(in[pos + 2], in[pos + 3]);
    const int mm = TwoDigitNumber(in[pos + 4], in[pos + 5]);
    const int ss = TwoDigitNumber(in[pos + 6], in[pos + 7]);
    times.push_back(static_cast<std::uint32_t>(hh * 3600 + mm * 60 + ss));
    // Stepping by characters keeps the group's text on character boundaries even when the
    // tag's digits are not digits.
    const std::size_t skip = (in[pos + 8] == '\r' && in[pos + 9] == '\n') ? 10 : 8;
    for (const std::size_t target = pos + skip; pos < target && pos < text.size();) pos = coding.next(text, pos);
    std::size_t weight = 0;
    const std::size_t from = texts.size();
    if (coding.utf8) {
      const std::size_t end = NextMarkAt(text, pos);
      if (end - pos <= kMaxGroupText) {
        texts.append(text.substr(pos, end - pos));
        pos = end;
        lengths.push_back(static_cast<std::uint16_t>(texts.size() - from));
        continue;
      }
    }
    // A group ends where a character 0xA2 0xE2 begins, never at a trail byte 0xA2. A character
    // that would pass 512 bytes is left for the next pass, which then meets no tag (error 000).
    while (pos < text.size() && !(in[pos] == kMark && in[pos + 1] == kLongOpen)) {
      const std::size_t next = coding.next(text, pos);
      const std::size_t w = coding.weight(text, pos, next);
      if (weight + w > kMaxGroupText || texts.size() - from + (next - pos) > 0xFFFF) break;
      texts.append(text.substr(pos, next - pos));
      weight += w;
      pos = next;
    }
    lengths.push_back(static_cast<std::uint16_t>(texts.size() - from));
  } while (in[pos] != 0);
  built.reachedArea = pos >= coding.area;

  const std::size_t count = times.size();
  const std::size_t total = kSyncHeaderBytes + 8u * count + texts.size();
  built.bytes.assign(total, 0);
  unsigned char* b = built.bytes.data();
  b[0] = 'S';
  b[1] = 'O';
  WriteLe32(b + 2, kSyncMagic);
  WriteLe32(b + 6, static_cast<std::uint32_t>(total));
  WriteLe32(b + 10, static_cast<std::uint32_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    WriteLe32(b + kSyncHeaderBytes + 4 * i, times[i]);
    WriteLe16(b + kSyncHeaderBytes + 4 * count + 4 * i, 0);
    WriteLe16(b + kSyncHeaderBytes + 4 * count + 4 * i + 2, lengths[i]);
  }
  if (!texts.empty()) std::memcpy(b + kSyncHeaderBytes + 8 * count, texts.data(), texts.size());
  return true;
}

std::uint32_t CharWeight(char32_t c) { return c < 0x80 || IsByteEscape(c) ? 1 : 2; }

}  // namespace

void StoredToEditorForm(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t longTag = MarkedTagAt(text, i, kStoredLongChar, 8, kStoredCloseChar);
    const std::size_t tag = longTag != 0 ? longTag : MarkedTagAt(text, i, kStoredShortChar, 6, kStoredCloseChar);
    if (tag == 0) {
      const std::size_t next = NextChar(text, i);
      out.append(text, i, next - i);
      i = next;
      continue;
    }
    out.append(longTag != 0 ? kEditorLongMark : kEditorShortMark);
    out.append(text, i + kStoredLongChar.size(), tag - kStoredLongChar.size() - kStoredCloseChar.size());
    out.append(kEditorCloseMark);
    i += tag;
  }
  text = std::move(out);
}

void EditorToStoredForm(std::string& text) {
  text = WithTagMarks(text, kStoredLongChar, kStoredShortChar, kStoredCloseChar);
}

void ExpandSixDigitTags(std::string& text) {
  std::string out;
  out.reserve(text.size() + 64);
  const std::size_t mark = kStoredLongChar.size();
  for (std::size_t i = 0; i < text.size();) {
    bool sixDigits = text.compare(i, mark, kStoredLongChar) == 0 && DigitsAt(text, i + mark, 6);
    if (sixDigits) {
      // Two further bytes and ☜ make a long tag of it, whatever the two bytes are.
      std::size_t q = i + mark + 6;
      std::uint32_t bytes = 0;
      while (q < text.size() && bytes < 2) {
        char32_t c = 0;
        const std::size_t n = DecodeChar(text, q, c);
        bytes += CharWeight(c);
        q += n;
      }
      sixDigits = !(bytes == 2 && text.compare(q, kStoredCloseChar.size(), kStoredCloseChar) == 0);
    }
    if (!sixDigits) {
      const std::size_t next = NextChar(text, i);
      out.append(text, i, next - i);
      i = next;
      continue;
    }
    out.append(text, i, mark + 6);
    out += "00";
    out.append(kStoredCloseChar);
    out += "\r\n";
    // The tag's own line break (CR LF, LF or CR) gives way to the CR LF written; whatever else
    // follows is lyric and is kept.
    i += mark + 6;
    i += LineBreakAt(text, i);
  }
  text = std::move(out);
}

SyncTextBytes EncodeSyncText(std::string_view editorText) {
  SyncTextBytes result;
  std::string stored(editorText);
  EditorToStoredForm(stored);
  Cp949Encoded encoded = EncodeCp949(stored);
  result.bytes = std::move(encoded.bytes);
  result.unencodable = encoded.unencodable.size();
  std::size_t first = encoded.firstUnencodableOffset;
  if (result.unencodable != 0) result.firstUnencodable = encoded.unencodable.front();
  // A zero byte read from a file ends the text for every reader of this form: it cannot be held
  // either.
  std::string zero;
  AppendByteEscape(zero, 0);
  for (std::size_t at = stored.find(zero); at != std::string::npos; at = stored.find(zero, at + zero.size())) {
    if (result.unencodable++ == 0 || at < first) {
      first = at;
      result.firstUnencodable = kByteEscapeFirst;
    }
  }
  // The stored form keeps every tag's number of characters, so the place is the editor's too.
  if (result.unencodable != 0) result.firstUnencodableAt = PositionInUtf8(stored, first);
  result.tooLong = result.bytes.size() > kMaxLyricsTextBytes;
  return result;
}

std::string NoCp949FormText(std::size_t count, char32_t first, const TextPosition& at) {
  return std::to_string(count) + " characters have no CP949 form, the first " + QuotedChar(first) + " on line " +
         std::to_string(at.line) + ", column " + std::to_string(at.column) + ": save as LRC, or change them";
}

std::string NoCp949FormText(const SyncTextBytes& encoded) {
  return NoCp949FormText(encoded.unencodable, encoded.firstUnencodable, encoded.firstUnencodableAt);
}

bool HoldsStoredTags(std::string_view text) {
  for (std::size_t at = text.find(kStoredLongChar); at != std::string_view::npos;
       at = text.find(kStoredLongChar, at + 1)) {
    if (DigitsAt(text, at + kStoredLongChar.size(), 6)) return true;
  }
  return false;
}

std::string EditorFromSyncText(std::string_view cp949, std::size_t* invalidBytes) {
  Cp949Decoded decoded = DecodeCp949(cp949);
  if (invalidBytes != nullptr) *invalidBytes = decoded.invalidBytes;
  StoredToEditorForm(decoded.utf8);
  return std::move(decoded.utf8);
}

bool BuildSyncBlock(std::string_view stored, std::span<unsigned char, kSyncBlockBytes> block,
                    std::string& errorText) {
  // The lyrics buffer is a 30,720-byte area: the scan never looks past it.
  const std::string_view text = UpToZero(stored).substr(0, kSyncTextAreaBytes);
  BuiltBlock built;
  if (!BuildBlock(text, kCp949Block, built, errorText)) return false;
  // A block that cannot fit the block buffer is not written at all (never cut): the lyrics
  // reached the area's end, so this is reported as the 999 error.
  if (built.bytes.size() > kSyncBlockBytes) {
    errorText = kTextDataError999;
    return false;
  }
  std::fill(block.begin(), block.end(), 0);
  std::copy(built.bytes.begin(), built.bytes.end(), block.begin());
  if (built.reachedArea) {
    errorText = kTextDataError999;
    return false;
  }
  return true;
}

bool BuildSyncBlock(std::string_view stored, std::string& errorText) {
  return BuildSyncBlock(stored, SyncBlockBuffer, errorText);
}

bool BuildPanelBlock(std::string_view editorText, std::vector<unsigned char>& block, std::string& errorText) {
  const std::string marked = WithTagMarks(editorText, "\xA2\xE2", "\xA2\xD1", "\xA2\xD0");
  BuiltBlock built;
  if (!BuildBlock(marked, kPanelBlock, built, errorText)) return false;
  block = std::move(built.bytes);
  return true;
}

int FormatSyncLine(int i, std::span<unsigned char, kSyncTagOutBytes> tagOut, int& tagLength,
                   std::span<unsigned char, kSyncLineTextBytes> textOut) {
  SyncEntry entry;
  if (!SharedSyncTable.Entry(i, entry)) return -1;
  const bool last = i == SharedSyncTable.Count() - 1;

  const std::uint32_t s = entry.startSeconds;
  tagOut[0] = kMark;
  tagOut[1] = kLongOpen;
  auto two = [&](std::size_t at, std::uint32_t v) {
    v %= 100;
    tagOut[at] = static_cast<unsigned char>('0' + v / 10);
    tagOut[at + 1] = static_cast<unsigned char>('0' + v % 10);
  };
  two(2, s / 3600);
  two(4, (s % 3600) / 60);
  two(6, s % 60);

  // Texts of up to 512 bytes (every group the builder makes) come back whole. A longer one,
  // from a block made elsewhere, is cut to 510, which leaves room for a CR LF.
  const bool tooLong = entry.length > kSyncLineTextBytes;
  static_assert(kSyncLookupBytes == kSyncLineTextBytes);
  const std::size_t length = entry.copied;  // all of the text, or its first 512 bytes
  tagLength = 0;
  if (length == 0) return 0;

  const unsigned char* t = entry.text.data();
  std::size_t skip = 0;
  // The marks are looked for only inside the entry's own text, never in the bytes after it.
  if (length >= 6 && t[2] == kMark && t[3] == kClose && t[4] == '\r' && t[5] == '\n') {
    std::memcpy(tagOut.data() + 8, t, 6);
    tagLength = 14;
    skip = 6;
  } else if (length >= 4 && t[2] == kMark && t[3] == kClose) {
    std::memcpy(tagOut.data() + 8, t, 4);
    tagLength = 12;
    skip = 4;
  } else {
    const unsigned char tail[6] = {'0', '0', kMark, kClose, '\r', '\n'};
    std::memcpy(tagOut.data() + 8, tail, 6);
    tagLength = 14;
  }
  std::string_view lyric(reinterpret_cast<const char*>(t) + skip, length - skip);
  // A cut never splits a character, nor leaves a CR without its LF.
  auto cutTo = [&](std::size_t most) {
    lyric = lyric.substr(0, CharacterPrefix(lyric, most));
    if (!lyric.empty() && lyric.back() == '\r') lyric.remove_suffix(1);
  };
  if (tooLong) cutTo(kSyncLineTextBytes - 2 - skip);
  // A lyric left empty by the skip gets no line break: its tag already ends the line.
  auto endsLine = [&]() {
    const std::size_t n = lyric.size();
    return (n >= 2 && lyric[n - 2] == '\r') || lyric[n - 1] == '\n';
  };
  const bool addBreak = !last && !lyric.empty() && !endsLine();
  if (addBreak && lyric.size() > kSyncLineTextBytes - 2) cutTo(kSyncLineTextBytes - 2);
  std::memcpy(textOut.data(), lyric.data(), lyric.size());
  std::size_t n = lyric.size();
  if (addBreak) {
    textOut[n++] = '\r';
    textOut[n++] = '\n';
  }
  return static_cast<int>(n);
}

std::string RebuildSyncText() {
  std::string out;
  std::array<unsigned char, kSyncTagOutBytes> tag{};
  std::array<unsigned char, kSyncLineTextBytes> line{};
  const int count = SharedSyncTable.Count();
  for (int i = 0; i < count; ++i) {
    int tagLength = 0;
    const int n = FormatSyncLine(i, tag, tagLength, line);
    if (n < 0) break;
    out.append(reinterpret_cast<const char*>(tag.data()), static_cast<std::size_t>(tagLength));
    out.append(reinterpret_cast<const char*>(line.data()), static_cast<std::size_t>(n));
  }
  return out;
}

std::string FileSizeOverText(std::size_t limit) {
  char text[96];
  std::snprintf(text, sizeof text, "File size Over => (%zu bytes > File Size)!!!", limit);
  return text;
}

LoadedSyncText LoadSyncText(std::string_view fileBytes, EncodingChoice choice) {
  LoadedSyncText result;
  result.text = FileSizeOverText(kEditorCapacity);
  if (fileBytes.size() >= kEditorCapacity) return result;
  result.read = DecodeText(fileBytes, choice);
  std::string text = result.read.utf8;
  ExpandSixDigitTags(text);
  StoredToEditorForm(text);
  if (text.size() > kMaxEditorTextBytes) return result;
  result.fits = true;
  result.text = std::move(text);
  return result;
}

}  // namespace vexalo

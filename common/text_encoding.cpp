#include "common/text_encoding.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <vector>

#include "common/text_chars.h"
#include "common/text_codec.h"

namespace vexalo {

namespace {

constexpr char32_t kReplacement = kReplacementChar;
constexpr char32_t kHangulFirst = 0xAC00;
constexpr std::size_t kHangulCount = 11172;

bool IsEscape(char32_t c) { return IsByteEscape(c); }
bool IsHangulSyllable(char32_t c) { return c >= kHangulFirst && c < kHangulFirst + kHangulCount; }

unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }


// The characters of the core's text; a malformed byte gives U+FFFD.
std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = kReplacement;
    i += DecodeChar(utf8, i, c);
    out.push_back(c);
  }
  return out;
}

DecodedText DecodeUtf8(std::string_view bytes, std::size_t bom) {
  DecodedText d;
  d.encoding = TextEncoding::Utf8;
  d.bomBytes = bom;
  d.utf8.reserve(bytes.size());
  std::size_t firstInvalid = std::string::npos;
  std::size_t run = bom;  // valid bytes not yet copied start here
  for (std::size_t i = bom; i < bytes.size();) {
    const unsigned char b = Byte(bytes, i);
    if (b >= 0x01 && b < 0x80) {
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = b == 0 ? 0 : NextUtf8(bytes, i, c);
    if (n != 0) {
      i += n;
      continue;
    }
    d.utf8.append(bytes.substr(run, i - run));
    if (firstInvalid == std::string::npos) firstInvalid = d.utf8.size();
    AppendByteEscape(d.utf8, b);
    ++d.invalid;
    run = ++i;
  }
  d.utf8.append(bytes.substr(run));
  if (d.invalid) d.firstInvalid = PositionInUtf8(d.utf8, firstInvalid);
  return d;
}

// A decoding under way: the text so far, and where the first unit that did not decode stands.
class Decoding {
 public:
  Decoding(TextEncoding encoding, std::size_t bom) {
    m_d.encoding = encoding;
    m_d.bomBytes = bom;
  }
  std::string& Text() { return m_d.utf8; }
  // A unit that did not decode, shown as `shown` (U+FFFD, or a byte's escape).
  void Bad(char32_t shown) {
    if (m_firstInvalid == std::string::npos) m_firstInvalid = m_d.utf8.size();
    AppendUtf8(m_d.utf8, shown);
    ++m_d.invalid;
  }
  DecodedText Done() {
    if (m_d.invalid) m_d.firstInvalid = PositionInUtf8(m_d.utf8, m_firstInvalid);
    return std::move(m_d);
  }

 private:
  DecodedText m_d;
  std::size_t m_firstInvalid = std::string::npos;
};

DecodedText DecodeUtf16(std::string_view bytes, bool littleEndian, std::size_t bom) {
  Decoding d(littleEndian ? TextEncoding::Utf16Le : TextEncoding::Utf16Be, bom);
  std::string& text = d.Text();
  auto unit = [&](std::size_t i) -> char32_t {
    return littleEndian ? Byte(bytes, i) | (Byte(bytes, i + 1) << 8) : (Byte(bytes, i) << 8) | Byte(bytes, i + 1);
  };
  std::size_t i = bom;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(text, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      d.Bad(kReplacement);
      continue;
    }
    if (u == 0) {
      d.Bad(kByteEscapeFirst);
      continue;
    }
    AppendUtf8(text, u);
  }
  if (i < bytes.size()) d.Bad(kByteEscapeFirst + Byte(bytes, i));
  return d.Done();
}

// Windows-1252: Latin-1 with printable characters in 0x80..0x9F; its five unassigned bytes (and a
// zero byte) are kept as escapes.
DecodedText DecodeWindows1252(std::string_view bytes) {
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  Decoding d(TextEncoding::Windows1252, 0);
  std::string& text = d.Text();
  text.reserve(bytes.size() + bytes.size() / 4);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = Byte(bytes, i);
    const char32_t c = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b;
    if (c == 0) {
      d.Bad(kByteEscapeFirst + b);
    } else if (c < 0x80) {
      text.push_back(static_cast<char>(c));
    } else {
      AppendUtf8(text, c);
    }
  }
  return d.Done();
}

DecodedText DecodeUtf32(std::string_view bytes, bool littleEndian, std::size_t bom) {
  Decoding d(littleEndian ? TextEncoding::Utf32Le : TextEncoding::Utf32Be, bom);
  std::size_t i = bom;
  for (; i + 3 < bytes.size(); i += 4) {
    char32_t u = 0;
    for (int k = 0; k < 4; ++k) {
      const char32_t b = Byte(bytes, i + static_cast<std::size_t>(littleEndian ? 3 - k : k));
      u = (u << 8) | b;
    }
    if (u == 0) {
      d.Bad(kByteEscapeFirst);
    } else if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
      d.Bad(kReplacement);
    } else {
      AppendUtf8(d.Text(), u);
    }
  }
  for (; i < bytes.size(); ++i) d.Bad(kByteEscapeFirst + Byte(bytes, i));
  return d.Done();
}

DecodedText DecodeAsCp949(std::string_view bytes) {
  DecodedText d;
  d.encoding = TextEncoding::Cp949;
  Cp949Decoded c = DecodeCp949(bytes);
  d.utf8 = std::move(c.utf8);
  d.invalid = c.invalidBytes;
  if (d.invalid) d.firstInvalid = PositionInUtf8(d.utf8, c.firstInvalidOffset);
  return d;
}

// The bytes in pieces that end after a line break, from 4 KB growing to 64 KB: a byte 0x0A is
// never part of a CP949 or UTF-8 character, and no word the scores look at runs across it, so
// what is worked out piece by piece is what the whole would give, without a decoded copy of the
// whole (a large file is not held several times over). `f` returns false to stop.
template <typename F>
void InPieces(std::string_view bytes, F&& f) {
  std::size_t piece = 4 * 1024;
  for (std::size_t at = 0; at < bytes.size(); piece = std::min<std::size_t>(piece * 2, 64 * 1024)) {
    std::size_t end = at + piece >= bytes.size() ? std::string_view::npos : bytes.find('\n', at + piece);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    if (!f(bytes.substr(at, end - at))) return;
    at = end;
  }
}

// True when some byte has no CP949 reading; stops at the first piece with one, so that a long
// UTF-8 file is not decoded whole as CP949 only to be refused.
bool HasInvalidCp949(std::string_view bytes) {
  bool found = false;
  InPieces(bytes, [&](std::string_view piece) {
    found = DecodeCp949(piece).invalidBytes != 0;
    return !found;
  });
  return found;
}

// Bytes that are no part of a UTF-8 character (a zero byte counts), counted without a copy.
std::size_t InvalidUtf8Bytes(std::string_view bytes) {
  std::size_t invalid = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char b = Byte(bytes, i);
    if (b >= 0x01 && b < 0x80) {
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = b == 0 ? 0 : NextUtf8(bytes, i, c);
    if (n == 0) {
      ++invalid;
      ++i;
    } else {
      i += n;
    }
  }
  return invalid;
}

// The 2,350 Hangul syllables of KS X 1001 (CP949 rows 0xB0..0xC8): the ones Korean text mostly
// uses. The other 8,822 are rare, and a misread of other bytes yields them more often.
const std::bitset<kHangulCount>& CommonHangul() {
  static const std::bitset<kHangulCount> set = [] {
    std::string rows;
    for (int lead = 0xB0; lead <= 0xC8; ++lead)
      for (int trail = 0xA1; trail <= 0xFE; ++trail) {
        rows.push_back(static_cast<char>(lead));
        rows.push_back(static_cast<char>(trail));
      }
    std::bitset<kHangulCount> s;
    for (char32_t c : CodePoints(DecodeCp949(rows).utf8))
      if (IsHangulSyllable(c)) s.set(c - kHangulFirst);
    return s;
  }();
  return set;
}

bool IsAsciiLetter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsLatinLetter(char32_t c) { return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7; }
bool IsGreekLetter(char32_t c) { return c >= 0x386 && c <= 0x3CE; }
bool IsCyrillicLetter(char32_t c) { return c >= 0x400 && c <= 0x4FF; }
bool IsWordLetter(char32_t c) { return IsAsciiLetter(c) || IsLatinLetter(c) || IsGreekLetter(c) || IsCyrillicLetter(c); }

// The score of one character that is not a letter of a Latin, Greek or Cyrillic word.
long CharScore(char32_t c, bool gluedToLatin) {
  if (c < 0x80) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '\f' || (c >= 0x20 && c < 0x7F)) return 0;
    return -4;
  }
  if (IsHangulSyllable(c)) {
    if (!CommonHangul().test(c - kHangulFirst)) return -1;
    return gluedToLatin ? 1 : 3;
  }
  if (IsEscape(c) || c == kReplacement) return -8;
  if (c < 0xA0) return -4;  // C1 controls
  if (c < 0xC0) {
    switch (c) {
      case 0xA0: case 0xA1: case 0xA9: case 0xAB: case 0xAE: case 0xB0: case 0xB4: case 0xB7: case 0xBB: case 0xBF:
        return 0;
      default:
        return -1;
    }
  }
  if (c == 0xD7 || c == 0xF7) return 0;
  if (c >= 0x250 && c <= 0x2AF) return -3;  // IPA
  if (c >= 0x2B0 && c <= 0x2FF) return -2;  // spacing modifiers
  if (c >= 0x300 && c <= 0x36F) return -3;  // combining marks
  if (c >= 0x370 && c <= 0x4FF) return -1;  // Greek and Cyrillic signs outside words
  if (c >= 0x500 && c <= 0xFFF) return -2;  // Armenian to Tibetan
  if (c >= 0x1000 && c <= 0x1FFF) return (c >= 0x1100 && c <= 0x11FF) ? 0 : -1;
  if (c >= 0x2000 && c <= 0x206F) {
    switch (c) {
      case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201C: case 0x201D: case 0x2022: case 0x2026:
        return 2;
      default:
        return 0;
    }
  }
  if (c == 0x2122 || c == 0x261C || c == 0x261E) return 3;  // the stored time-tag marks
  switch (c) {
    case 0x2605: case 0x2606: case 0x2661: case 0x2665: case 0x2669: case 0x266A: case 0x266B: case 0x266C:
      return 1;
    default:
      break;
  }
  if (c >= 0x2500 && c <= 0x257F) return -1;  // box drawing
  if (c >= 0x3000 && c <= 0x303F) return 1;   // CJK punctuation
  if (c >= 0x3131 && c <= 0x318E) return 1;   // Hangul letters (ㅋㅋ, ㅠㅠ)
  if (c >= 0x3300 && c <= 0x33FF) return -1;  // CJK unit signs
  if (c >= 0x3400 && c <= 0x9FFF) return -1;  // Hanja
  if (c >= 0xE000 && c <= 0xF8FF) return -5;  // private use
  if (c >= 0xF900 && c <= 0xFAFF) return -2;  // compatibility Hanja
  return 0;
}

// The characters of the core's text, one after the other, without holding them all (a
// vector of them takes four bytes a byte of a large file); a malformed byte gives U+FFFD.
class CharStream {
 public:
  explicit CharStream(std::string_view utf8) : m_text(utf8) {}
  bool AtEnd() const { return m_at >= m_text.size(); }
  std::size_t Place() const { return m_at; }
  void Seek(std::size_t at) { m_at = at; }
  // The character at the place, without moving on; 0 at the end.
  char32_t Peek() const {
    if (AtEnd()) return 0;
    char32_t c = kReplacement;
    DecodeChar(m_text, m_at, c);
    return c;
  }
  char32_t Next() {
    char32_t c = kReplacement;
    m_at += DecodeChar(m_text, m_at, c);
    return c;
  }

 private:
  std::string_view m_text;
  std::size_t m_at = 0;
};

// How plausible a text is as lyrics. Letters of Latin, Greek and Cyrillic words are scored by
// their word: an accented letter among Latin letters is usual (café), one standing without them
// is not (the misread "창천" gives "âõ"); a Greek or Cyrillic word is usual when it is all of
// one script. `nonAscii` receives the number of characters of U+0080 or more.
long Plausibility(std::string_view utf8, std::size_t* nonAscii = nullptr) {
  long score = 0;
  std::size_t high = 0;
  CharStream text(utf8);
  char32_t before = 0;  // the character before the place (0 at the start)
  while (!text.AtEnd()) {
    const std::size_t start = text.Place();
    const char32_t c = text.Peek();
    if (!IsWordLetter(c)) {
      text.Next();
      if (c >= 0x80) ++high;
      const bool glued = IsAsciiLetter(before) || (!text.AtEnd() && IsAsciiLetter(text.Peek()));
      score += CharScore(c, glued);
      before = c;
      continue;
    }
    std::size_t length = 0, ascii = 0, latin = 0, greek = 0, cyrillic = 0;
    while (!text.AtEnd() && IsWordLetter(text.Peek())) {
      const char32_t w = text.Next();
      ++length;
      before = w;
      if (w >= 0x80) ++high;
      if (IsAsciiLetter(w)) ++ascii;
      else if (IsLatinLetter(w)) ++latin;
      else if (IsGreekLetter(w)) ++greek;
      else ++cyrillic;
    }
    if (latin != 0) {
      if (ascii != 0 && greek == 0 && cyrillic == 0) {
        // A second step through the word, for the score of each accented letter.
        const std::size_t end = text.Place();
        text.Seek(start);
        while (text.Place() < end) {
          const char32_t w = text.Next();
          if (IsLatinLetter(w)) score += w <= 0x17F ? 2 : 1;
        }
      } else {
        score -= static_cast<long>(latin) * (length == 1 ? 1 : 2);
      }
    }
    for (std::size_t count : {greek, cyrillic}) {
      if (count == 0) continue;
      const bool oneScript = count == length && length >= 2;
      score += oneScript ? 2 * static_cast<long>(count) : -2 * static_cast<long>(count);
    }
  }
  if (nonAscii) *nonAscii = high;
  return score;
}

std::string Uchardet(std::string_view bytes) {
  uchardet_t detector = uchardet_new();
  if (!detector) return {};
  std::string name;
  if (uchardet_handle_data(detector, bytes.data(), bytes.size()) == 0) {
    uchardet_data_end(detector);
    if (const char* charset = uchardet_get_charset(detector)) name = charset;
  }
  uchardet_delete(detector);
  return name;
}

// libuchardet misjudges short texts, so its vote weighs little until there is text to judge.
long UchardetVote(std::size_t nonAsciiCharacters) {
  return std::min<long>(2 + static_cast<long>(nonAsciiCharacters) / 8, 12);
}

std::size_t BomOf(std::string_view bytes, TextEncoding& encoding) {
  if (bytes.size() >= 3 && Byte(bytes, 0) == 0xEF && Byte(bytes, 1) == 0xBB && Byte(bytes, 2) == 0xBF) {
    encoding = TextEncoding::Utf8;
    return 3;
  }
  if (bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) {
    encoding = TextEncoding::Utf32Le;
    return 4;
  }
  if (bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) {
    encoding = TextEncoding::Utf32Be;
    return 4;
  }
  if (bytes.size() >= 2 && Byte(bytes, 0) == 0xFF && Byte(bytes, 1) == 0xFE) {
    encoding = TextEncoding::Utf16Le;
    return 2;
  }
  if (bytes.size() >= 2 && Byte(bytes, 0) == 0xFE && Byte(bytes, 1) == 0xFF) {
    encoding = TextEncoding::Utf16Be;
    return 2;
  }
  return 0;
}

// Zero bytes, mostly on one side of each pair, and a reading without faults: UTF-16 without
// its mark. Neither CP949 nor UTF-8 lyrics hold zero bytes.
bool LooksLikeUtf16(std::string_view bytes, bool& littleEndian) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return false;
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == 0) ++(i % 2 ? odd : even);
  if (even + odd == 0 || even == odd) return false;
  // Text in UTF-16 has a zero byte in many units (every ASCII character); a stray zero byte in
  // text of another encoding makes no such pattern.
  if (std::max(even, odd) * 4 < bytes.size() / 2) return false;
  littleEndian = odd > even;
  const DecodedText d = DecodeUtf16(bytes, littleEndian, 0);
  return d.invalid == 0 && d.utf8.find('\0') == std::string::npos;
}

}  // namespace

const char* EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Cp949: return "CP949";
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf16Le: return "UTF-16LE";
    case TextEncoding::Utf16Be: return "UTF-16BE";
    case TextEncoding::Utf32Le: return "UTF-32LE";
    case TextEncoding::Utf32Be: return "UTF-32BE";
    case TextEncoding::Windows1252: return "Windows-1252";
  }
  return "CP949";
}

bool ParseEncodingChoice(std::string_view name, EncodingChoice& out) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "auto" || lower == "automatic") out = EncodingChoice::Automatic;
  else if (lower == "cp949") out = EncodingChoice::Cp949;
  else if (lower == "utf-8" || lower == "utf8") out = EncodingChoice::Utf8;
  else if (lower == "utf-16" || lower == "utf16") out = EncodingChoice::Utf16;
  else return false;
  return true;
}

namespace {

// The detection; `decoded`, when given, receives the text decoded as UTF-8 when the guess is
// UTF-8 without a byte order mark (and is left alone otherwise), so it is not decoded twice.
EncodingGuess Detect(std::string_view bytes, DecodedText* decoded, EncodingLean lean) {
  EncodingGuess guess;
  guess.bomBytes = BomOf(bytes, guess.encoding);
  if (guess.bomBytes) return guess;
  bool littleEndian = false;
  if (LooksLikeUtf16(bytes, littleEndian)) {
    guess.encoding = littleEndian ? TextEncoding::Utf16Le : TextEncoding::Utf16Be;
    return guess;
  }
  guess.encoding = TextEncoding::Cp949;
  if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return guess;

  const std::size_t utf8Invalid = InvalidUtf8Bytes(bytes);
  if (utf8Invalid == 0 && (lean == EncodingLean::kUtf8 || HasInvalidCp949(bytes))) {
    guess.encoding = TextEncoding::Utf8;
    if (decoded) *decoded = DecodeUtf8(bytes, 0);
    return guess;
  }
  std::size_t cp949Invalid = 0;
  InPieces(bytes, [&](std::string_view piece) {
    cp949Invalid += DecodeCp949(piece).invalidBytes;
    return true;
  });
  if (cp949Invalid == 0 && utf8Invalid != 0) return guess;
  // Read as neither, with most of its high bytes no part of a CP949 character (an accented letter
  // before a blank), and whole as Windows-1252: the Latin text of a Western program. (Korean text
  // with a stray byte has a few bad bytes among many good ones, and stays CP949.)
  if (utf8Invalid != 0) {
    const auto high = static_cast<std::size_t>(
        std::count_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    bool windows1252 = cp949Invalid * 2 > high;
    if (windows1252) {
      InPieces(bytes, [&](std::string_view piece) {
        windows1252 = DecodeWindows1252(piece).invalid == 0;
        return windows1252;
      });
    }
    if (windows1252) {
      guess.encoding = TextEncoding::Windows1252;
      return guess;
    }
  }

  std::size_t cp949High = 0, utf8High = 0;
  guess.scored = true;
  InPieces(bytes, [&](std::string_view piece) {
    std::size_t high = 0;
    guess.cp949Score += Plausibility(DecodeCp949(piece).utf8, &high);
    cp949High += high;
    guess.utf8Score += Plausibility(DecodeUtf8(piece, 0).utf8, &high);
    utf8High += high;
    return true;
  });
  guess.uchardet = Uchardet(bytes);
  if (guess.uchardet == "UTF-8") {
    guess.uchardetVote = UchardetVote(utf8High);
  } else if (guess.uchardet == "EUC-KR" || guess.uchardet == "UHC" || guess.uchardet == "CP949" ||
             guess.uchardet == "ISO-2022-KR") {
    guess.uchardetVote = -UchardetVote(cp949High);
  }
  if (guess.utf8Score + std::max(guess.uchardetVote, 0L) > guess.cp949Score + std::max(-guess.uchardetVote, 0L)) {
    guess.encoding = TextEncoding::Utf8;
    if (decoded) *decoded = DecodeUtf8(bytes, 0);
  }
  return guess;
}

}  // namespace

EncodingGuess DetectTextEncoding(std::string_view bytes) { return Detect(bytes, nullptr, EncodingLean::kCp949); }

EncodingGuess DetectTextEncoding(std::string_view bytes, EncodingLean lean) { return Detect(bytes, nullptr, lean); }

DecodedText DecodeText(std::string_view bytes, EncodingChoice choice, EncodingLean lean) {
  TextEncoding marked = TextEncoding::Cp949;
  const std::size_t bom = BomOf(bytes, marked);
  switch (choice) {
    case EncodingChoice::Cp949:
      return DecodeAsCp949(bytes);
    case EncodingChoice::Utf8:
      return DecodeUtf8(bytes, marked == TextEncoding::Utf8 ? bom : 0);
    case EncodingChoice::Utf16: {
      const bool isUtf16Bom = bom == 2;
      return DecodeUtf16(bytes, !isUtf16Bom || marked == TextEncoding::Utf16Le, isUtf16Bom ? 2 : 0);
    }
    case EncodingChoice::Automatic:
      break;
  }
  DecodedText decoded;
  const EncodingGuess guess = Detect(bytes, &decoded, lean);
  switch (guess.encoding) {
    case TextEncoding::Utf8:
      if (decoded.encoding == TextEncoding::Utf8) return decoded;
      return DecodeUtf8(bytes, guess.bomBytes);
    case TextEncoding::Utf16Le: return DecodeUtf16(bytes, true, guess.bomBytes);
    case TextEncoding::Utf16Be: return DecodeUtf16(bytes, false, guess.bomBytes);
    case TextEncoding::Utf32Le: return DecodeUtf32(bytes, true, guess.bomBytes);
    case TextEncoding::Utf32Be: return DecodeUtf32(bytes, false, guess.bomBytes);
    case TextEncoding::Windows1252: return DecodeWindows1252(bytes);
    case TextEncoding::Cp949: break;
  }
  return DecodeAsCp949(bytes);
}

EncodedText EncodeText(std::string_view utf8, TextEncoding target) {
  EncodedText e;
  if (target == TextEncoding::Cp949) {
    Cp949Encoded c = EncodeCp949(utf8);
    e.bytes = std::move(c.bytes);
    e.unencodable = c.unencodable.size();
    if (e.unencodable == 0) return e;
    e.firstUnencodable = c.unencodable.front();
    e.firstUnencodableAt = PositionInUtf8(utf8, c.firstUnencodableOffset);
    return e;
  }
  const bool utf16 = target == TextEncoding::Utf16Le || target == TextEncoding::Utf16Be;
  const bool bigEndian = target == TextEncoding::Utf16Be;
  e.bytes.reserve(utf16 ? utf8.size() * 2 : utf8.size());
  auto unit = [&](char32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    e.bytes.push_back(bigEndian ? hi : lo);
    e.bytes.push_back(bigEndian ? lo : hi);
  };
  std::size_t first = std::string_view::npos;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t ch = kReplacement;
    const std::size_t n = DecodeChar(utf8, i, ch);
    const bool bad = (n == 1 && Byte(utf8, i) >= 0x80) || IsEscape(ch);
    if (bad) {
      if (first == std::string_view::npos) {
        first = i;
        e.firstUnencodable = ch;
      }
      ++e.unencodable;
      ch = '?';
    }
    if (!utf16) {
      if (bad) e.bytes.push_back('?');
      else e.bytes.append(utf8.substr(i, n));
    } else if (ch >= 0x10000) {
      unit(0xD800 + ((ch - 0x10000) >> 10));
      unit(0xDC00 + ((ch - 0x10000) & 0x3FF));
    } else {
      unit(ch);
    }
    i += n;
  }
  if (e.unencodable) e.firstUnencodableAt = PositionInUtf8(utf8, first);
  return e;
}

std::optional<std::string> Cp949HangulReading(std::string_view bytes) {
  if (std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return std::nullopt;
  Cp949Decoded cp949 = DecodeCp949(bytes);
  if (cp949.invalidBytes != 0) return std::nullopt;
  const std::vector<char32_t> asCp949 = CodePoints(cp949.utf8);
  const bool hangul = std::any_of(asCp949.begin(), asCp949.end(),
                                  [](char32_t c) { return IsHangulSyllable(c) || (c >= 0x3131 && c <= 0x318E); });
  if (!hangul) return std::nullopt;
  std::string asLatin1;
  asLatin1.reserve(bytes.size() * 2);
  for (char c : bytes) AppendUtf8(asLatin1, static_cast<unsigned char>(c));
  if (Plausibility(cp949.utf8) <= Plausibility(asLatin1)) return std::nullopt;
  return std::move(cp949.utf8);
}

TextPosition PositionInUtf8(std::string_view utf8, std::size_t offset) {
  TextPosition p;
  if (offset == std::string_view::npos || offset > utf8.size()) return p;
  p.line = 1;
  p.column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    const unsigned char c = Byte(utf8, i);
    if (c == '\n' || (c == '\r' && (i + 1 >= utf8.size() || utf8[i + 1] != '\n'))) {
      ++p.line;
      p.column = 1;
    } else if ((c & 0xC0) != 0x80 && c != '\r') {
      ++p.column;
    }
  }
  return p;
}

}  // namespace vexalo

/*
 * Converts between the core's UTF-8 and the byte forms that lyrics files and ID3 frames use. The
 * UTF-16 and Latin-1 conversions work one character at a time through AppendUtf8 and NextUtf8.
 * Reading a file is left to DecodeText. Writing goes through EncodeText and puts a byte-order mark
 * before UTF-16 output always and before UTF-8 output when asked.
 */
#include "sync/lyrics_file_text.h"

#include "common/text_codec.h"

namespace vexalo {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Reads a byte as unsigned, so bytes of 0x80 and above do not turn negative when shifted.
unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Writes one 16-bit unit as two bytes in the chosen order: 0xAC00 gives AC 00 big-endian and 00 AC
// little-endian.
void PutUnit(std::string& out, unsigned unit, bool bigEndian) {
  const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
  out.push_back(bigEndian ? hi : lo);
  out.push_back(bigEndian ? lo : hi);
}

}  // namespace

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](std::size_t i) -> char32_t {
    return bigEndian ? (char32_t(Byte(bytes, i)) << 8 | Byte(bytes, i + 1))
                     : (char32_t(Byte(bytes, i + 1)) << 8 | Byte(bytes, i));
  };
  // Two bytes make a unit, so an odd last byte is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // A high surrogate is joined only with a following low one: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // Any surrogate still here had no partner and becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;
    AppendUtf8(out, c);
  }
  return out;
}

std::string Utf8ToUtf16(std::string_view utf8, bool bigEndian) {
  std::string out;
  out.reserve(utf8.size() * 2);
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = kReplacement;
    std::size_t n = NextUtf8(utf8, i, c);
    // A result of 0 means no character could be read there; one byte is passed over and U+FFFD
    // written, so the loop still moves on.
    if (n == 0) {
      c = kReplacement;
      n = 1;
    }
    // Characters past U+FFFF become a pair: for U+1F600, v = 0xF600, high 0xD800 + 0x3D = 0xD83D,
    // low 0xDC00 + 0x200 = 0xDE00.
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      PutUnit(out, 0xD800 + (v >> 10), bigEndian);
      PutUnit(out, 0xDC00 + (v & 0x3FF), bigEndian);
    } else {
      PutUnit(out, static_cast<unsigned>(c), bigEndian);
    }
    i += n;
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  // Each Latin-1 byte is the code point of the same value.
  for (char c : latin1) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::optional<std::string> Utf8ToLatin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const std::size_t n = NextUtf8(utf8, i, c);
    // One unreadable sequence or character past U+00FF fails the whole text, not just that
    // character.
    if (n == 0 || c > 0xFF) return std::nullopt;
    out.push_back(static_cast<char>(c));
    i += n;
  }
  return out;
}

const char* LyricsEncodingName(LyricsEncoding encoding) {
  switch (encoding) {
    case LyricsEncoding::kUtf8: return "UTF-8";
    case LyricsEncoding::kUtf16: return "UTF-16";
    // kCp949 leaves the switch and gets the name returned after it.
    case LyricsEncoding::kCp949: break;
  }
  return "CP949";
}

const char* ReadEncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: return "UTF-16";
    case TextEncoding::Utf32Le:
    case TextEncoding::Utf32Be: return "UTF-32";
    default: return EncodingName(encoding);
  }
}

DecodedText ReadLyricsFileText(std::string_view bytes, EncodingChoice choice, EncodingLean lean) {
  return DecodeText(bytes, choice, lean);
}

EncodedText LyricsFileBytesOf(std::string_view text, LyricsEncoding encoding, bool byteOrderMark) {
  switch (encoding) {
    case LyricsEncoding::kCp949:
      return EncodeText(text, TextEncoding::Cp949);
    case LyricsEncoding::kUtf16: {
      EncodedText e = EncodeText(text, TextEncoding::Utf16Le);
      // The mark FF FE matches the little-endian bytes encoded just before.
      e.bytes.insert(0, "\xFF\xFE");
      return e;
    }
    case LyricsEncoding::kUtf8:
      break;
  }
  EncodedText e = EncodeText(text, TextEncoding::Utf8);
  if (byteOrderMark) e.bytes.insert(0, "\xEF\xBB\xBF");
  return e;
}

}  // namespace vexalo

#include "common/text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <bitset>
#include <cerrno>

#include "common/cp949_chars.h"
#include "common/text_chars.h"

namespace vexalo {

namespace {


// One iconv descriptor for the length of a conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (Ok()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of `in` as it can, appending to out; returns the input bytes consumed.
  // `clean` is false when iconv reported a sequence it could not convert. glibc's
  // CP949 then sometimes has consumed that sequence already (A2 E8: both bytes gone, nothing
  // written), so after an error the bytes consumed cannot be trusted.
  std::size_t Run(std::string_view in, std::string& out, bool& clean) {
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char buf[1024];
    clean = true;
    while (left > 0) {
      char* dst = buf;
      std::size_t room = sizeof buf;
      const std::size_t r = iconv(m_cd, &src, &left, &dst, &room);
      out.append(buf, static_cast<std::size_t>(dst - buf));
      if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
        clean = false;
        break;
      }
    }
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    return in.size() - left;
  }

 private:
  iconv_t m_cd;
};

// Appends byte b, which is not CP949, as its escape.
void AppendEscape(Cp949Decoded& result, unsigned char b) {
  if (result.firstInvalidOffset == std::string::npos) result.firstInvalidOffset = result.utf8.size();
  AppendByteEscape(result.utf8, b);
  ++result.invalidBytes;
}

// Text goes to iconv in pieces of about this many bytes; a piece in which iconv reports an error
// is done again one character at a time.
constexpr std::size_t kPieceBytes = 512;

// Decodes a piece of a run, keeping every byte iconv cannot decode as an escape.
void DecodePiece(Converter& conv, std::string_view piece, Cp949Decoded& result) {
  std::string& out = result.utf8;
  const std::size_t before = out.size();
  bool clean = false;
  if (conv.Ok() && conv.Run(piece, out, clean) == piece.size() && clean) return;
  out.resize(before);
  for (std::size_t i = 0; i < piece.size();) {
    const std::size_t width = NextCharacter(piece, i) - i;
    const std::size_t mark = out.size();
    if (conv.Ok() && conv.Run(piece.substr(i, width), out, clean) == width && clean) {
      i += width;
      continue;
    }
    out.resize(mark);
    AppendEscape(result, static_cast<unsigned char>(piece[i]));
    // A trail byte of 0x80 or more belongs to the pair that failed; one below is a character
    // of its own (a line break, a letter) and is decoded as such.
    if (width == 2 && static_cast<unsigned char>(piece[i + 1]) >= 0x80) {
      AppendEscape(result, static_cast<unsigned char>(piece[i + 1]));
      i += 2;
    } else {
      i += 1;
    }
  }
}

// Decodes a run that holds no editor tag, in pieces that end on character boundaries.
void DecodeRun(Converter& conv, std::string_view run, Cp949Decoded& result) {
  while (!run.empty()) {
    std::size_t end = 0;
    while (end < run.size() && end < kPieceBytes) end = NextCharacter(run, end);
    DecodePiece(conv, run.substr(0, end), result);
    run.remove_prefix(end);
  }
}

// Encodes a piece of UTF-8 that begins at `offset` of the whole text, reporting each character
// CP949 cannot hold (and each malformed byte) and writing '?' for it.
void EncodePiece(Converter& conv, std::string_view piece, std::size_t offset, Cp949Encoded& result) {
  std::string& out = result.bytes;
  const std::size_t before = out.size();
  bool clean = false;
  if (conv.Ok() && conv.Run(piece, out, clean) == piece.size() && clean) return;
  out.resize(before);
  for (std::size_t i = 0; i < piece.size();) {
    char32_t c = kReplacementChar;
    std::size_t n = NextUtf8(piece, i, c);
    if (n == 0) n = 1;
    const std::size_t mark = out.size();
    if (!(conv.Ok() && conv.Run(piece.substr(i, n), out, clean) == n && clean)) {
      out.resize(mark);
      if (result.unencodable.empty()) result.firstUnencodableOffset = offset + i;
      result.unencodable.push_back(c);
      out.push_back('?');
    }
    i += n;
  }
}

std::bitset<0x10000> BuildCp949Set() {
  std::bitset<0x10000> set;
  for (char32_t c = 0; c < 0x80; ++c) set.set(c);
  Converter conv("UTF-8", "CP949");
  if (!conv.Ok()) return set;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x41; trail <= 0xFE; ++trail) {
      const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      std::string out;
      bool clean = false;
      if (conv.Run(std::string_view(pair, 2), out, clean) != 2 || !clean) continue;
      char32_t c = 0;
      if (NextUtf8(out, 0, c) == out.size() && c < 0x10000) set.set(c);
    }
  }
  return set;
}

}  // namespace

std::size_t NextUtf8(std::string_view s, std::size_t i, char32_t& c) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  std::size_t n;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    n = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

Cp949Decoded DecodeCp949(std::string_view cp949) {
  Cp949Decoded result;
  Converter conv("UTF-8", "CP949");
  result.utf8.reserve(cp949.size() * 3 / 2);
  // The core's text holds no zero byte: one read is kept as its escape, like a byte that is no
  // character.
  while (!cp949.empty()) {
    const std::size_t zero = std::min(cp949.find('\0'), cp949.size());
    DecodeRun(conv, cp949.substr(0, zero), result);
    if (zero == cp949.size()) break;
    AppendEscape(result, 0);
    cp949.remove_prefix(zero + 1);
  }
  return result;
}

Cp949Encoded EncodeCp949(std::string_view utf8) {
  Cp949Encoded result;
  Converter conv("CP949", "UTF-8");
  result.bytes.reserve(utf8.size());
  // Runs between escapes go to iconv in pieces that end before a UTF-8 lead byte, so no
  // character is split between two of them.
  auto encodeRun = [&](std::size_t from, std::size_t to) {
    while (from < to) {
      std::size_t end = std::min(to, from + kPieceBytes);
      while (end < to && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
      EncodePiece(conv, utf8.substr(from, end - from), from, result);
      from = end;
    }
  };
  std::size_t run = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) != 0xED) {
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = DecodeChar(utf8, i, c);
    if (!IsByteEscape(c)) {
      i += n;
      continue;
    }
    encodeRun(run, i);
    result.bytes.push_back(static_cast<char>(c - kByteEscapeFirst));
    i += n;
    run = i;
  }
  encodeRun(run, utf8.size());
  return result;
}

bool HasCp949Form(char32_t c) {
  static const std::bitset<0x10000> set = BuildCp949Set();
  return c < 0x10000 && set.test(c);
}

std::string Cp949ToUtf8(std::string_view cp949) { return DecodeCp949(cp949).utf8; }

}  // namespace vexalo

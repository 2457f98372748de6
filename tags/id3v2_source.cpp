/*
 * Reads ID3v2 tags of versions 2.2, 2.3 and 2.4 through a SourceReader and converts their frames
 * to the v2.3 layout. LocateTags works backwards from the file's end, peeling off an ID3v1 tag,
 * APE tags, Lyrics3 v2 blocks and one trailing ID3v2 tag, so that the audio lies between the front
 * tag and the first trailing block. ReadId3Tag reads one tag, undoes tag-wide unsynchronisation
 * and skips an extended header. It then hands the frames to WalkFrames (v2.2 and v2.3) or to
 * ConvertV24Region (v2.4), and both append Id3Frame values to one Id3Tag. Problems are recorded in
 * that tag: every skipped item goes into `skipped`, while `uncarriable`, `damaged` and `stray`
 * keep only the first message. In v2.4 frames, each frame's size is read as either syncsafe or
 * plain, the flag bits are moved to their v2.3 positions, and UTF-16BE or UTF-8 texts are
 * rewritten as UTF-16 with a byte order mark.
 */
#include "tags/id3v2_source.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vexalo {

namespace {

// A compressed frame is inflated in memory up to this size; one that claims more is not read.
constexpr std::uint64_t kMostInflatedBytes = 64u << 20;
// How far back from a block's start a trailing tag without a footer is looked for.
constexpr std::size_t kTrailingSearchBytes = 64 * 1024;
// CHAP and CTOC frames hold frames of their own; this deep and no deeper.
constexpr int kMostNesting = 4;

// Going through unsigned char makes bytes 0x80 and up compare and shift as 128 to 255, not as
// negative values.
unsigned char Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Reads four bytes in big-endian order; callers make sure `at + 3` lies inside `s`. For example,
// 00 00 01 02 gives 258.
std::uint32_t Be32(std::string_view s, std::size_t at) {
  return std::uint32_t{Byte(s, at)} << 24 | std::uint32_t{Byte(s, at + 1)} << 16 |
         std::uint32_t{Byte(s, at + 2)} << 8 | Byte(s, at + 3);
}

// Reads four bytes in little-endian order, as APE footers store them. For example, 20 00 00 00
// gives 32.
std::uint32_t Le32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// A syncsafe number keeps the top bit of each of its four bytes clear, so each byte carries seven
// bits.
bool IsSyncsafe(std::string_view s, std::size_t at) {
  return ((Byte(s, at) | Byte(s, at + 1) | Byte(s, at + 2) | Byte(s, at + 3)) & 0x80) == 0;
}

// Joins the low seven bits of four bytes into at most 28 bits. For example, 00 00 02 01 gives 2 <<
// 7 | 1 = 257.
std::uint32_t Syncsafe(std::string_view s, std::size_t at) {
  return std::uint32_t{Byte(s, at) & 0x7Fu} << 21 | std::uint32_t{Byte(s, at + 1) & 0x7Fu} << 14 |
         std::uint32_t{Byte(s, at + 2) & 0x7Fu} << 7 | (Byte(s, at + 3) & 0x7Fu);
}

// Writes `v` most significant byte first, which is the inverse of Be32.
void AppendBe32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// Frame ids are made of uppercase ASCII letters and digits only.
bool IsIdChar(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// False when fewer than `length` bytes remain, so it can be called near the end of the data.
bool IsFrameId(std::string_view s, std::size_t at, std::size_t length) {
  if (s.size() < at + length) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (!IsIdChar(Byte(s, at + i))) return false;
  return true;
}

// Builds the position suffix that every diagnostic message uses.
std::string At(std::uint64_t offset) { return " at byte " + std::to_string(offset); }

// Inflates zlib data into `out`, which must come to `expected` bytes when that is not 0; at most
// kMostInflatedBytes. False when the data does not inflate (or to another length).
bool Inflate(std::string_view packed, std::uint64_t expected, std::string& out) {
  out.clear();
  // Refuses a declared length above the cap before any work is done.
  if (expected > kMostInflatedBytes) return false;
  // Deflate expands at most about 1032 times: a longer declared length can never come out.
  if (expected > std::uint64_t{packed.size()} * 1032 + 1024) return false;
  // Zero initialisation leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  int status = Z_OK;
  // Output is produced in 16 KiB pieces and appended to `out`.
  char chunk[16384];
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    // Any status other than Z_OK or Z_STREAM_END ends the loop, and the function then returns
    // false.
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(chunk, sizeof chunk - z.avail_out);
    // The cap is checked after every piece, so oversized output stops early and is treated as a
    // data error.
    if (out.size() > kMostInflatedBytes || (expected != 0 && out.size() > expected)) {
      status = Z_DATA_ERROR;
      break;
    }
    // All input is used up and inflate did not fill the piece, so no more output can come. The
    // status stays Z_OK, and a stream cut short therefore returns false instead of looping
    // forever.
    if (status == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;
  }
  inflateEnd(&z);
  // Success needs the stream's end marker and, when a length was declared, exactly that many
  // bytes.
  return status == Z_STREAM_END && (expected == 0 || out.size() == expected);
}

// ---- text in frames, by the frame's layout

enum class Field : unsigned char {
  kEncoding,     // the text encoding byte
  kLatin1,       // ISO-8859-1 text up to and with its zero byte
  kText,         // one text in the frame's encoding, up to and with its terminator
  kTexts,        // texts in the frame's encoding to the end
  kSyncedTexts,  // texts each followed by a 4-byte time stamp, to the end
  // One byte, copied unchanged.
  kByte,
  kLanguage,  // 3 bytes
  kDate,      // 8 bytes
  kRest,      // anything, to the end
  // Closes every layout array.
  kEnd,
};

// Returns the field layout of a frame's data, ending in kEnd, or nullptr for frames whose text is
// left alone. Both rewriting functions skip a frame when this returns nullptr.
const Field* TextLayout(std::string_view id) {
  using F = Field;
  static const F text[] = {F::kEncoding, F::kTexts, F::kEnd};
  static const F txxx[] = {F::kEncoding, F::kText, F::kTexts, F::kEnd};
  static const F wxxx[] = {F::kEncoding, F::kText, F::kRest, F::kEnd};
  static const F comm[] = {F::kEncoding, F::kLanguage, F::kText, F::kTexts, F::kEnd};
  static const F user[] = {F::kEncoding, F::kLanguage, F::kTexts, F::kEnd};
  static const F apic[] = {F::kEncoding, F::kLatin1, F::kByte, F::kText, F::kRest, F::kEnd};
  static const F geob[] = {F::kEncoding, F::kLatin1, F::kText, F::kText, F::kRest, F::kEnd};
  static const F sylt[] = {F::kEncoding, F::kLanguage, F::kByte, F::kByte, F::kText, F::kSyncedTexts, F::kEnd};
  static const F owne[] = {F::kEncoding, F::kLatin1, F::kDate, F::kTexts, F::kEnd};
  static const F comr[] = {F::kEncoding, F::kLatin1, F::kDate, F::kLatin1, F::kByte,
                           F::kText,     F::kText,   F::kRest, F::kEnd};
  // TXXX must be tested before the general T rule, because it also begins with T but has a
  // description text first.
  if (id == "TXXX") return txxx;
  if (!id.empty() && id[0] == 'T') return text;
  if (id == "WXXX") return wxxx;
  // USLT has the same fields as COMM: language, descriptor, then text.
  if (id == "COMM" || id == "USLT") return comm;
  if (id == "USER") return user;
  if (id == "APIC") return apic;
  if (id == "GEOB") return geob;
  if (id == "SYLT") return sylt;
  if (id == "OWNE") return owne;
  if (id == "COMR") return comr;
  return nullptr;
}

// Decodes one text of `encoding` (2 UTF-16BE, 3 UTF-8) from data[pos...] to its terminator or the
// end; `terminated` tells which. What cannot be decoded is skipped without a trace: a lone
// surrogate, an odd last byte, a byte that does not begin a well-formed UTF-8 sequence. A
// character UTF-16 cannot hold (a surrogate written in UTF-8, a code point past U+10FFFF) stays
// one character: U+FFFD.
std::u32string DecodeText(std::string_view data, int encoding, std::size_t& pos, bool& terminated) {
  // Reading past the end gives 0, which the loops below treat as a terminator or an invalid byte.
  auto byte = [&](std::size_t i) { return i < data.size() ? static_cast<unsigned char>(data[i]) : 0u; };
  std::u32string out;
  terminated = false;
  // Encoding 2 is UTF-16BE, two bytes per unit, ending at a zero unit.
  if (encoding == 2) {
    std::vector<char32_t> units;
    while (pos + 1 < data.size()) {
      // High byte first.
      const char32_t unit = byte(pos) << 8 | byte(pos + 1);
      pos += 2;
      if (unit == 0) {
        terminated = true;
        break;
      }
      units.push_back(unit);
    }
    // Without a terminator, the whole rest is used up, including a last odd byte that made no
    // unit.
    if (!terminated) pos = data.size();
    // A high surrogate followed by a low one joins into one code point, and any other surrogate is
    // dropped. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    for (std::size_t i = 0; i < units.size(); ++i) {
      const char32_t u = units[i];
      if (u < 0xD800 || u > 0xDFFF) {
        out.push_back(u);
      } else if (u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        out.push_back(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
        ++i;
      }
    }
    return out;
  }
  // UTF-8 text ends at the first zero byte, or at the end of the data.
  std::size_t end = data.find('\0', pos);
  if (end == std::string_view::npos) {
    end = data.size();
  } else {
    terminated = true;
  }
  struct Form {
    unsigned char mask, lead;
    int length;
    char32_t least;
  };
  // Lead-byte patterns for sequences of 2 to 6 bytes, each with the smallest value that length may
  // encode, so that overlong forms are rejected.
  static const Form kForms[] = {{0xE0, 0xC0, 2, 0x80},      {0xF0, 0xE0, 3, 0x800},
                                {0xF8, 0xF0, 4, 0x10000},   {0xFC, 0xF8, 5, 0x200000},
                                {0xFE, 0xFC, 6, 0x4000000}};
  while (pos < end) {
    const unsigned char c = byte(pos);
    if (c < 0x80) {
      out.push_back(c);
      ++pos;
      continue;
    }
    bool taken = false;
    for (const Form& form : kForms) {
      if ((c & form.mask) != form.lead) continue;
      // The whole sequence must fit before the terminator, and every following byte must have the
      // form 10xxxxxx.
      bool good = pos + form.length <= end;
      for (int k = 1; good && k < form.length; ++k) good = (byte(pos + k) & 0xC0) == 0x80;
      if (!good) break;
      // The lead byte's payload bits: for a 2-byte form, 0x7F >> 2 = 0x1F.
      char32_t cp = c & (0x7F >> form.length);
      for (int k = 1; k < form.length; ++k) cp = cp << 6 | (byte(pos + k) & 0x3F);
      // Overlong forms are dropped. For example, C0 80 decodes to 0, below 0x80, so the lead byte
      // is dropped, and the stray 80 is then dropped on its own.
      if (cp < form.least) break;
      // Values above U+10FFFF (every 5- and 6-byte form, and 4-byte forms such as F4 90 80 80) and
      // surrogates each become U+FFFD.
      out.push_back(cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? 0xFFFD : cp);
      pos += form.length;
      taken = true;
      break;
    }
    // A byte that begins no valid sequence is dropped on its own, and decoding resumes at the next
    // byte.
    if (!taken) ++pos;
  }
  // Steps past the zero byte, so the next text starts right after it.
  if (terminated) ++pos;
  return out;
}

// Writes a byte order mark even for an empty text, then a two-byte zero terminator when the source
// had one.
void AppendUtf16(std::string& out, const std::u32string& text, bool terminated) {
  out += Utf16WithByteOrderMark(text);
  if (terminated) out.append(2, '\0');
}

// Walks the fields of a frame's data by its layout, handing each text to `text` (which appends
// what takes its place) and copying everything else. The data unchanged when it does not hold
// together.
template <typename TextFn>
std::string RewriteTexts(std::string_view id, std::string_view data, unsigned char newEncoding, TextFn text) {
  // Callers check TextLayout first, so `layout` is never null here.
  const Field* layout = TextLayout(id);
  std::string out;
  std::size_t pos = 0;
  // Copies `n` bytes unchanged; when fewer remain, it returns false and copies nothing.
  auto fixed = [&](std::size_t n) {
    if (data.size() - pos < n) return false;
    out.append(data.substr(pos, n));
    pos += n;
    return true;
  };
  for (; *layout != Field::kEnd; ++layout) {
    switch (*layout) {
      // The encoding byte is replaced by the new encoding. Callers make sure the data is not
      // empty.
      case Field::kEncoding:
        out.push_back(static_cast<char>(newEncoding));
        ++pos;
        break;
      // A Latin-1 field with no zero byte means the frame does not hold together, so the original
      // data is returned.
      case Field::kLatin1: {
        const std::size_t zero = data.find('\0', pos);
        if (zero == std::string_view::npos) return std::string(data);
        // This cannot fail, because the zero byte lies inside the data.
        fixed(zero + 1 - pos);
        break;
      }
      // The callback appends the replacement text and moves `pos` past the source text and its
      // terminator.
      case Field::kText:
        if (pos >= data.size()) return std::string(data);
        text(out, pos, true);
        break;
      case Field::kTexts:
        // `first` is true only for the first text. The callback may return false to stop early.
        for (bool first = true; pos < data.size(); first = false)
          if (!text(out, pos, first)) break;
        break;
      // Each SYLT text must be followed by its 4-byte time stamp; a missing time stamp leaves the
      // whole frame unchanged.
      case Field::kSyncedTexts:
        while (pos < data.size()) {
          text(out, pos, true);
          if (!fixed(4)) return std::string(data);
        }
        break;
      case Field::kByte:
      case Field::kLanguage:
      case Field::kDate:
        // A byte is 1 byte long, a language code 3 bytes and a date 8 bytes.
        if (!fixed(*layout == Field::kByte ? 1 : *layout == Field::kLanguage ? 3 : 8)) return std::string(data);
        break;
      case Field::kRest:
        // Trailing binary data, such as picture bytes, is copied as it is.
        fixed(data.size() - pos);
        break;
      case Field::kEnd:
        break;
    }
  }
  return out;
}

// ---- v2.2

struct V22Name {
  // Three-letter frame name used in v2.2.
  const char* v22;
  // The matching four-letter frame name in v2.3.
  const char* v23;
};
// Searched one entry at a time by Id3v23IdOfV22. A v2.2 name missing from this table makes its
// frame uncarriable.
constexpr V22Name kV22Names[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"GP1", "GRP1"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"},
    {"MVI", "MVIN"}, {"MVN", "MVNM"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"},
    {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"},
    {"TCP", "TCMP"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
    {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
    {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"},
    {"TRK", "TRCK"}, {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSC", "TSOC"}, {"TSI", "TSIZ"}, {"TSP", "TSOP"},
    {"TSS", "TSSE"}, {"TST", "TSOT"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"},
    {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"},
    {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
};

// A v2.2 frame's data in its v2.3 form: a picture names its MIME type where v2.2 has a three-letter
// image format, a link the linked frame's four-letter name. False when there is none.
bool V23DataOfV22(std::string_view id, std::string_view data, std::string& out, std::string& why) {
  if (id == "PIC") {
    // Five bytes are needed: the encoding byte, the three-letter format and the picture type.
    if (data.size() < 5) {
      why = "is shorter than its fields";
      return false;
    }
    std::string format(data.substr(1, 3));
    // JPG and PNG become their MIME types; any other format keeps its three letters as the MIME
    // text.
    std::string mime = format == "JPG" ? "image/jpeg" : format == "PNG" ? "image/png" : format;
    // For example, 00 "JPG" 03 … becomes 00 "image/jpeg" 00 03 …, with the encoding byte, the
    // zero-terminated MIME type, then the picture type and data unchanged.
    out = std::string(data.substr(0, 1)) + mime + std::string(1, '\0') + std::string(data.substr(4));
    return true;
  }
  if (id == "LNK") {
    // The first three bytes name the linked v2.2 frame and are replaced by its v2.3 name, so the
    // data grows by one byte.
    const std::string linked = data.size() >= 3 ? Id3v23IdOfV22(data.substr(0, 3)) : std::string();
    if (linked.empty()) {
      why = "links a frame v2.3 has no name for";
      return false;
    }
    out = linked + std::string(data.substr(3));
    return true;
  }
  // Every other frame keeps its data byte for byte.
  out = std::string(data);
  return true;
}

// ---- frame sizes in v2.4 tags

// Whether a frame, the padding or the tag's end can begin at `pos` of `frames`.
bool FrameCanStartAt(std::string_view frames, std::size_t pos) {
  // Reaching exactly the end of the region counts as a valid place for a frame to start.
  if (pos == frames.size()) return true;
  if (pos > frames.size()) return false;
  // Up to ten zero bytes count as padding, even when fewer than ten remain.
  const std::size_t n = std::min<std::size_t>(10, frames.size() - pos);
  bool zeros = true;
  for (std::size_t i = 0; i < n; ++i) zeros = zeros && frames[pos + i] == '\0';
  if (zeros) return true;
  // Otherwise a full 10-byte header with a valid id is needed, and at least one reading of its
  // size must fit in what follows.
  if (n < 10 || !IsFrameId(frames, pos, 4)) return false;
  const std::uint64_t room = frames.size() - pos - 10;
  // The syncsafe reading is tried only when the size bytes are syncsafe.
  return (IsSyncsafe(frames, pos + 4) && Syncsafe(frames, pos + 4) <= room) || Be32(frames, pos + 4) <= room;
}

// Whether a v2.4 tag's frame sizes are plain numbers, as iTunes wrote them: the reading that
// finds more frames, or as many and ends where the tag ends while the other does not.
bool PlainSizedTag(std::string_view frames) {
  // Walks the headers, reading each size in one way. `found` counts headers that had a frame id,
  // and `overshoot` is how far the walk ended past the region's end.
  auto walk = [&](bool plain, int& found, long long& overshoot) {
    std::size_t o = 0;
    found = 0;
    // The loop stops once ten or fewer bytes remain.
    while (o + 10 < frames.size()) {
      if (frames.substr(o, 10) == std::string_view("\0\0\0\0\0\0\0\0\0\0", 10)) {
        // Ten zero bytes mean padding has started. The overshoot is then between -9 and 0, so it
        // never counts as going past the end.
        overshoot = -static_cast<long long>((frames.size() - o) % 10);
        return;
      }
      const std::uint64_t size = plain ? Be32(frames, o + 4) : Syncsafe(frames, o + 4);
      const bool id = IsFrameId(frames, o, 4);
      // Clamping at 100 bytes past the end keeps an absurd size from running further, so the
      // overshoot is at most 100.
      o = static_cast<std::size_t>(std::min<std::uint64_t>(o + 10 + size, frames.size() + 100));
      // A header without a valid id is still stepped over by its size, but it is not counted.
      if (id) ++found;
    }
    overshoot = static_cast<long long>(o) - static_cast<long long>(frames.size());
  };
  int asSyncsafe = 0, asPlain = 0;
  long long syncsafeOver = 0, plainOver = 0;
  walk(false, asSyncsafe, syncsafeOver);
  walk(true, asPlain, plainOver);
  // The plain reading wins when it finds more frames. With equal counts, it wins when the syncsafe
  // walk overshoots by at least 1 and the plain walk ends within 1 byte of the end.
  return asPlain > asSyncsafe || (asPlain == asSyncsafe && syncsafeOver >= 1 && plainOver <= 1);
}

// The lyrics frame of an earlier SyncMP3 save, which has a plain size even in a v2.4 tag.
// It is known by the table's letters and number, or by the flags only that writer gives the frame.
bool IsOurTxxxAt(std::string_view frames, std::size_t pos) {
  // Needs the TXXX id, a full header, and a zero encoding byte at the start of the data.
  if (frames.substr(pos, 4) != "TXXX" || frames.size() < pos + 11 || frames[pos + 10] != '\0') return false;
  // The frame matches either when its first seven data bytes equal this sequence, compared as
  // stored, or when its status byte is 0x20 and its format byte is 0.
  return frames.substr(pos + 10, 7) == std::string_view("\0SO\x87\xD6\x12\0", 7) ||
         (Byte(frames, pos + 8) == 0x20 && Byte(frames, pos + 9) == 0x00);
}

// The size of the v2.4 frame at `pos`: read the tag's way first, the other way where only that
// makes a frame, the padding or the tag's end follow.
bool V24FrameSize(std::string_view frames, std::size_t pos, bool plainFirst, std::uint64_t& size) {
  // The caller has already checked that a full 10-byte header lies at `pos`.
  const std::uint64_t room = frames.size() - pos - 10;
  std::uint64_t candidates[2];
  int count = 0;
  const bool ours = IsOurTxxxAt(frames, pos);
  const std::uint64_t plain = Be32(frames, pos + 4);
  const bool syncsafe = IsSyncsafe(frames, pos + 4);
  // The tag's own reading is tried first, and a frame IsOurTxxxAt recognises always tries the
  // plain reading first. For example, with size bytes 00 00 01 00, a syncsafe tag tries 128 first
  // and then 256; with 00 00 00 80 only 128 is tried, because the bytes are not syncsafe.
  if (plainFirst || ours) candidates[count++] = plain;
  if (syncsafe) candidates[count++] = Syncsafe(frames, pos + 4);
  if (!plainFirst && !ours) candidates[count++] = plain;
  for (int i = 0; i < count; ++i) {
    // A size larger than the remaining room is never taken. If no candidate fits, the caller
    // reports the frame as reaching past the tag's end.
    if (candidates[i] > room) continue;
    if (FrameCanStartAt(frames, pos + 10 + static_cast<std::size_t>(candidates[i]))) {
      size = candidates[i];
      return true;
    }
  }
  return false;
}

// Declared here because ConvertNestedFrames and this function call each other.
void ConvertV24Region(std::string_view frames, bool unsynchronised, std::uint64_t fileOffset, Id3Tag& tag, int depth);

// Bytes after the last frame that are neither a frame nor padding.
void Stray(Id3Tag& tag, std::size_t bytes, std::uint64_t where) {
  // Every case is listed in `skipped`, but `stray` keeps only the first.
  tag.skipped.push_back(std::to_string(bytes) + " bytes" + At(where) + " that begin no frame");
  if (tag.stray.empty()) tag.stray = std::to_string(bytes) + " bytes" + At(where) + " begin no frame";
}

// A frame whose size takes it past the tag's end: the walk ends there.
void PastTheEnd(Id3Tag& tag, const std::string& id, std::uint64_t where) {
  // Like Stray, this lists every case but keeps only the first message in `damaged`.
  tag.skipped.push_back("the " + id + " frame" + At(where) + ", which reaches past the tag's end");
  if (tag.damaged.empty()) tag.damaged = "the " + id + " frame" + At(where) + " reaches past the tag's end";
}

// A CHAP or CTOC frame's data with the frames it holds converted to v2.3.
bool ConvertNestedFrames(std::string_view id, std::string_view data, bool unsynchronised, std::uint64_t fileOffset,
                         int depth, std::string& out, Id3Tag& tag) {
  // The element id is a zero-terminated text at the start of the data.
  std::size_t pos = data.find('\0');
  if (pos == std::string_view::npos) return false;
  ++pos;
  if (id == "CHAP") {
    // A CHAP frame has four 4-byte fields after its id: the start and end times and the start and
    // end byte offsets.
    pos += 16;
  } else {
    // A CTOC frame has a flags byte and an entry count, followed by that many zero-terminated
    // child element ids.
    if (pos + 2 > data.size()) return false;
    const unsigned entries = Byte(data, pos + 1);
    pos += 2;
    for (unsigned i = 0; i < entries; ++i) {
      const std::size_t zero = data.find('\0', pos);
      if (zero == std::string_view::npos) return false;
      pos = zero + 1;
    }
  }
  // A CHAP frame shorter than its 16 fixed bytes fails here. The caller then keeps the frame's
  // data unconverted.
  if (pos > data.size()) return false;
  // Nested frames are collected into their own tag, so that their messages can be prefixed with
  // the container's id before being merged into `tag`.
  Id3Tag nested;
  // `fileOffset + pos` is the file position of the first nested frame, used in messages. `depth +
  // 1` counts toward kMostNesting.
  ConvertV24Region(data.substr(pos), unsynchronised, fileOffset + pos, nested, depth + 1);
  if (!nested.uncarriable.empty() && tag.uncarriable.empty()) tag.uncarriable = nested.uncarriable;
  if (!nested.damaged.empty() && tag.damaged.empty()) tag.damaged = std::string(id) + ": " + nested.damaged;
  if (!nested.stray.empty() && tag.stray.empty()) tag.stray = std::string(id) + ": " + nested.stray;
  for (const std::string& s : nested.skipped) tag.skipped.push_back(std::string(id) + ": " + s);
  // The output is the element header as it was, then each nested frame in v2.3 form, then the
  // nested padding.
  out = std::string(data.substr(0, pos));
  for (const Id3Frame& frame : nested.frames) out += frame.Bytes();
  out += nested.padding;
  return true;
}

void ConvertV24Region(std::string_view frames, bool unsynchronised, std::uint64_t fileOffset, Id3Tag& tag, int depth) {
  // The size reading is chosen once for the whole region and decides which reading V24FrameSize
  // tries first for every frame.
  const bool plainFirst = PlainSizedTag(frames);
  std::size_t pos = 0;
  while (pos < frames.size()) {
    // A zero byte where an id should stand begins padding, which is kept as it is and ends the
    // walk.
    if (frames[pos] == '\0') {
      tag.padding = std::string(frames.substr(pos));
      break;
    }
    const std::uint64_t where = fileOffset + pos;
    if (frames.size() - pos < 10 || !IsFrameId(frames, pos, 4)) {
      Stray(tag, frames.size() - pos, where);
      break;
    }
    const std::string id(frames.substr(pos, 4));
    std::uint64_t size = 0;
    if (!V24FrameSize(frames, pos, plainFirst, size)) {
      PastTheEnd(tag, id, where);
      break;
    }
    const std::string_view body = frames.substr(pos + 10, static_cast<std::size_t>(size));
    // The v2.4 status and format flag bytes.
    const unsigned char status = Byte(frames, pos + 8), format = Byte(frames, pos + 9);
    // `pos` moves past the frame before any check that skips it, so skipping a frame never stops
    // the walk.
    pos += 10 + static_cast<std::size_t>(size);
    if (size == 0) {
      tag.skipped.push_back("the " + id + " frame" + At(where) + ", which is empty");
      continue;
    }
    // SEEK is dropped: its offset counts from the old tag's end.
    if (id == "SEEK") {
      tag.skipped.push_back("the SEEK frame" + At(where) + ", whose offset counts from the old tag's end");
      continue;
    }
    // The v2.4 format bits are: grouping 0x40, compression 0x08, encryption 0x04,
    // unsynchronisation 0x02 and data length given 0x01.
    const bool grouped = format & 0x40, compressed = format & 0x08, encrypted = format & 0x04;
    // In v2.4 the tag-wide unsynchronisation flag applies to every frame as well.
    const bool unsync = (format & 0x02) || unsynchronised, lengthGiven = format & 0x01;
    // These extra bytes precede the frame data, in the order group id, encryption method, data
    // length.
    const std::size_t extras = (grouped ? 1 : 0) + (encrypted ? 1 : 0) + (lengthGiven ? 4 : 0);
    if (body.size() < extras) {
      tag.skipped.push_back("the " + id + " frame" + At(where) + ", which is shorter than its flags say");
      continue;
    }
    std::size_t at = 0;
    const char group = grouped ? body[at++] : 0;
    const char method = encrypted ? body[at++] : 0;
    at += lengthGiven ? 4 : 0;
    std::string rest(body.substr(at));
    // Unsynchronisation is undone only on the data after the extra bytes.
    if (unsync) rest = UndoUnsynchronisation(rest);

    Id3Frame frame;
    frame.id = id;
    frame.sourceId = id;
    frame.sourceOffset = where;
    frame.sourceFlags[0] = status;
    frame.sourceFlags[1] = format;
    // The v2.4 status bits 0x70 move up one place to the v2.3 positions 0xE0. For example, 0x40
    // becomes 0x80.
    frame.status = static_cast<unsigned char>((status & 0x70) << 1);
    // The v2.3 format bits are: compression 0x80, encryption 0x40, grouping 0x20. The data length
    // and unsynchronisation bits have no v2.3 counterpart and are dropped.
    frame.format = static_cast<unsigned char>((compressed ? 0x80 : 0) | (encrypted ? 0x40 : 0) | (grouped ? 0x20 : 0));
    if (compressed) {
      // v2.3 puts the inflated length first. Inflating tells it; the length v2.4 gives is taken
      // only for encrypted data, which cannot be inflated here.
      std::uint64_t length = lengthGiven ? Syncsafe(body, at - 4) : 0;
      // Without a length, an encrypted and compressed frame has no v2.3 length field, so the frame
      // is dropped and the first such case is recorded.
      if (encrypted && !lengthGiven) {
        if (tag.uncarriable.empty())
          tag.uncarriable = "the " + id + " frame" + At(where) + " is encrypted and compressed without its data length";
        continue;
      }
      if (!encrypted) {
        std::string inflated;
        // The data is inflated only to learn its length; the frame keeps its compressed bytes.
        if (!Inflate(rest, 0, inflated)) {
          tag.skipped.push_back("the " + id + " frame" + At(where) + ", whose compressed data does not inflate");
          continue;
        }
        length = inflated.size();
      }
      // A v2.3 frame lays out the inflated length, the encryption method, the group id, then the
      // data.
      AppendBe32(frame.data, static_cast<std::uint32_t>(length));
      if (encrypted) frame.data.push_back(method);
      if (grouped) frame.data.push_back(group);
      frame.data += rest;
    } else {
      if (encrypted) frame.data.push_back(method);
      if (grouped) frame.data.push_back(group);
      if (encrypted) {
        frame.data += rest;
      } else if ((id == "CHAP" || id == "CTOC") && depth < kMostNesting) {
        std::string converted;
        if (ConvertNestedFrames(id, rest, unsynchronised, where + 10 + at, depth, converted, tag))
          frame.data += converted;
        else
          frame.data += rest;
      } else if (depth == 0) {
        // Only frames at the top level have their texts recoded to UTF-16 with a byte order mark.
        frame.data += Id3v23FrameData(id, rest);
      } else {
        // Frames inside a chapter keep their text as it is: readers take any encoding there, and
        // a chapter's title reads the same to them.
        frame.data += rest;
      }
    }
    tag.frames.push_back(std::move(frame));
  }
}

// Walks v2.3 frames (or, with `v22`, v2.2 frames) of `frames`, which begin at `fileOffset`.
void WalkFrames(std::string_view frames, bool v22, std::uint64_t fileOffset, Id3Tag& tag) {
  // A v2.2 header has 6 bytes (a 3-letter id and a 3-byte size); a v2.3 header has 10 (a 4-letter
  // id, a 4-byte size and 2 flag bytes).
  const std::size_t headerBytes = v22 ? 6 : 10;
  std::size_t pos = 0;
  while (pos < frames.size()) {
    if (frames[pos] == '\0') {
      tag.padding = std::string(frames.substr(pos));
      break;
    }
    const std::uint64_t where = fileOffset + pos;
    std::string id;
    std::string sourceId;
    // An id is accepted only when a whole header remains, so every later header read stays inside
    // the region.
    if (frames.size() - pos >= headerBytes) {
      if (v22 && IsFrameId(frames, pos, 3)) {
        sourceId = std::string(frames.substr(pos, 3));
      } else if (!v22 && IsFrameId(frames, pos, 4)) {
        sourceId = std::string(frames.substr(pos, 4));
        // A v2.3 id is used as it stands; `id` stays empty for three-letter names, which are
        // mapped below.
        id = sourceId;
      } else if (!v22 && IsFrameId(frames, pos, 3) && frames[pos + 3] == '\0') {
        // Some programs wrote v2.3 frames under their v2.2 names.
        sourceId = std::string(frames.substr(pos, 3));
      }
    }
    if (sourceId.empty()) {
      Stray(tag, frames.size() - pos, where);
      break;
    }
    // The v2.2 size is 24-bit big-endian, so 00 01 00 gives 256. The v2.3 size is a plain 32-bit
    // number.
    const std::uint64_t size = v22 ? (std::uint64_t{Byte(frames, pos + 3)} << 16 | Byte(frames, pos + 4) << 8 |
                                      Byte(frames, pos + 5))
                                   : Be32(frames, pos + 4);
    // This subtraction cannot wrap, because a whole header was found to remain.
    if (size > frames.size() - pos - headerBytes) {
      PastTheEnd(tag, sourceId, where);
      break;
    }
    const std::string_view data = frames.substr(pos + headerBytes, static_cast<std::size_t>(size));
    // v2.2 frames have no flag bytes.
    const unsigned char status = v22 ? 0 : Byte(frames, pos + 8), format = v22 ? 0 : Byte(frames, pos + 9);
    pos += headerBytes + static_cast<std::size_t>(size);
    if (size == 0) {
      tag.skipped.push_back("the " + sourceId + " frame" + At(where) + ", which is empty");
      continue;
    }
    // In v2.3, compression adds a 4-byte inflated length, encryption a method byte and grouping a
    // group byte.
    const std::size_t needs = (format & 0x80 ? 4 : 0) + (format & 0x40 ? 1 : 0) + (format & 0x20 ? 1 : 0);
    if (data.size() < needs) {
      tag.skipped.push_back("the " + sourceId + " frame" + At(where) + ", which is shorter than its flags say");
      continue;
    }
    Id3Frame frame;
    frame.sourceId = sourceId;
    frame.sourceOffset = where;
    // v2.3 flags are already in the output positions, and v2.2 frames get zero, so both are copied
    // unchanged.
    frame.status = frame.sourceFlags[0] = status;
    frame.format = frame.sourceFlags[1] = format;
    // An empty id means a three-letter name, either in a v2.2 tag or in a v2.3 tag that used v2.2
    // names.
    if (id.empty()) {
      id = Id3v23IdOfV22(sourceId);
      std::string why;
      // Unmapped names and CRM make the frame uncarriable. The frame is dropped and only the first
      // case is recorded.
      if (id.empty() || sourceId == "CRM") {
        if (tag.uncarriable.empty())
          tag.uncarriable = "the ID3v2.2 " + sourceId + " frame" + At(where) + " has no ID3v2.3 form";
        continue;
      }
      // This fails for a PIC frame that is too short or a LNK frame whose target has no v2.3 name.
      // `why` then completes the message.
      if (!V23DataOfV22(sourceId, data, frame.data, why)) {
        if (tag.uncarriable.empty()) tag.uncarriable = "the ID3v2.2 " + sourceId + " frame" + At(where) + " " + why;
        continue;
      }
    } else {
      // v2.3 data is kept byte for byte, and its texts are not recoded.
      frame.data = std::string(data);
    }
    frame.id = id;
    tag.frames.push_back(std::move(frame));
  }
}

}  // namespace

// The reader holds only a view, so `bytes` must outlive it.
SourceReader MemoryReader(std::string_view bytes) {
  return [bytes](std::uint64_t offset, unsigned char* out, std::size_t n) {
    // Testing the offset first keeps `bytes.size() - offset` from wrapping around.
    if (offset > bytes.size() || bytes.size() - offset < n) return false;
    std::memcpy(out, bytes.data() + offset, n);
    return true;
  };
}

// pread reads at an absolute offset and does not move the descriptor's file position.
SourceReader DescriptorReader(int fd) {
  return [fd](std::uint64_t offset, unsigned char* out, std::size_t count) {
    while (count > 0) {
      const ssize_t got = ::pread(fd, out, count, static_cast<off_t>(offset));
      // An interrupted call is retried. Zero bytes (end of file) or an error returns false, and a
      // partial read continues from where it stopped.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out += got;
      offset += static_cast<std::uint64_t>(got);
      count -= static_cast<std::size_t>(got);
    }
    return true;
  };
}

// Returns an empty string for names missing from the table.
std::string Id3v23IdOfV22(std::string_view id) {
  for (const V22Name& name : kV22Names)
    if (id == name.v22) return name.v23;
  return {};
}

// Drops the zero byte after each 0xFF. For example, FF 00 E0 becomes FF E0, and FF 00 00 becomes
// FF 00, because only one zero is skipped.
std::string UndoUnsynchronisation(std::string_view bytes) {
  std::string plain;
  plain.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    plain.push_back(bytes[i]);
    if (Byte(bytes, i) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0') ++i;
  }
  return plain;
}

// Writes UTF-16LE after the mark FF FE. For example, U+1F600 becomes D83D DE00, stored as 3D D8 00
// DE.
std::string Utf16WithByteOrderMark(const std::u32string& text) {
  std::string out = "\xFF\xFE";
  auto unit = [&](char32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  for (char32_t cp : text) {
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// Builds a v2.3 frame: the 4-byte id, a plain big-endian size, the two flag bytes, then the data.
std::string Id3Frame::Bytes() const {
  std::string out = id.substr(0, 4);
  // An id shorter than four characters is padded with spaces; a longer one is cut to four.
  out.resize(4, ' ');
  AppendBe32(out, static_cast<std::uint32_t>(data.size()));
  out.push_back(static_cast<char>(status));
  out.push_back(static_cast<char>(format));
  out += data;
  return out;
}

// Encrypted frames (v2.3 bit 0x40) cannot be returned as plain data.
bool Id3Frame::PlainData(std::string& out) const {
  if (format & 0x40) return false;
  std::size_t at = 0;
  const bool compressed = format & 0x80;
  std::uint64_t length = 0;
  // Compressed data starts with its 4-byte inflated length.
  if (compressed) {
    if (data.size() < 4) return false;
    length = Be32(data, 0);
    at = 4;
  }
  // The group byte (bit 0x20) is skipped.
  if (format & 0x20) ++at;
  if (at > data.size()) return false;
  if (!compressed) {
    out = data.substr(at);
    return true;
  }
  // The inflated bytes must come to the stated length; a stated length of 0 accepts any length.
  return Inflate(std::string_view(data).substr(at), length, out);
}

std::string Id3v23FrameData(std::string_view id, std::string_view data) {
  // Only frames with a layout and encoding 2 (UTF-16BE) or 3 (UTF-8) change. They become encoding
  // 1; encodings 0 and 1 pass through unchanged.
  if (!TextLayout(id) || data.empty() || (data[0] != 2 && data[0] != 3)) return std::string(data);
  const int encoding = data[0];
  return RewriteTexts(id, data, 1, [&](std::string& out, std::size_t& pos, bool first) {
    // A single byte left over after UTF-16 texts is no text, or an empty one when it is all there is.
    if (encoding == 2 && data.size() - pos < 2) {
      if (first) AppendUtf16(out, {}, false);
      pos = data.size();
      return false;
    }
    bool terminated = false;
    // Each decoded text is written as UTF-16 with a byte order mark, keeping the terminator only
    // if the source had one.
    const std::u32string t = DecodeText(data, encoding, pos, terminated);
    AppendUtf16(out, t, terminated);
    return true;
  });
}

std::string WithByteOrderMarks(std::string_view id, std::string_view data) {
  // Changes only encoding-1 frames with a layout, giving a mark to each text that lacks one.
  if (!TextLayout(id) || data.empty() || data[0] != 1) return std::string(data);
  return RewriteTexts(id, data, 1, [&](std::string& out, std::size_t& pos, bool) {
    std::size_t end = pos;
    while (end + 1 < data.size() && !(data[end] == '\0' && data[end + 1] == '\0')) end += 2;
    const bool terminated = end + 1 < data.size();
    if (!terminated) end = data.size();
    const std::string_view text = data.substr(pos, end - pos);
    const bool marked = text.size() >= 2 && ((Byte(text, 0) == 0xFF && Byte(text, 1) == 0xFE) ||
                                             (Byte(text, 0) == 0xFE && Byte(text, 1) == 0xFF));
    // An unmarked text gets FF FE in front; an empty text gets no mark.
    if (!marked && !text.empty()) out += "\xFF\xFE";
    out += text;
    if (terminated) out.append(2, '\0');
    // Moves past the two-byte terminator, or to the end when there is none.
    pos = terminated ? end + 2 : data.size();
    return true;
  });
}

void ConvertId3v24Frames(std::string_view frames, bool unsynchronised, std::uint64_t fileOffset, Id3Tag& tag) {
  // Depth 0 marks the top level: its texts are recoded, and CHAP or CTOC frames nest from here.
  ConvertV24Region(frames, unsynchronised, fileOffset, tag, 0);
}

Id3Layout LocateTags(const SourceReader& read, std::uint64_t fileSize) {
  Id3Layout layout;
  layout.fileSize = fileSize;
  unsigned char h[10] = {};
  // A front tag needs "ID3", a major version from 2 to 4, and a syncsafe size.
  if (fileSize >= 10 && read(0, h, 10) && std::memcmp(h, "ID3", 3) == 0 && h[3] >= 2 && h[3] <= 4 &&
      ((h[6] | h[7] | h[8] | h[9]) & 0x80) == 0) {
    // The total is the header, the size, and a 10-byte footer when a v2.4 tag sets flag 0x10. For
    // example, size bytes 00 00 02 01 give 10 + 257 = 267 bytes.
    const std::uint64_t bytes = 10 + (std::uint64_t{h[6]} << 21 | std::uint64_t{h[7]} << 14 | h[8] << 7 | h[9]) +
                                ((h[3] == 4 && (h[5] & 0x10)) ? 10 : 0);
    // A front tag claiming more than the file holds is clipped to the file and flagged.
    layout.frontCut = bytes > fileSize;
    layout.frontBytes = std::min(bytes, fileSize);
  }
  layout.audioStart = layout.frontBytes;
  std::uint64_t end = fileSize;
  bool first = true;
  // Each pass removes one trailing block from `end` and starts over, so blocks are peeled in any
  // order until none matches.
  for (;;) {
    const std::uint64_t room = end - layout.audioStart;
    unsigned char b[32] = {};
    // ID3v1 is looked for only on the first pass, that is, only as the file's last 128 bytes.
    if (first && room >= 128 && read(end - 128, b, 3) && std::memcmp(b, "TAG", 3) == 0) {
      layout.hasV1 = true;
      end -= 128;
      first = false;
      continue;
    }
    first = false;
    if (room >= 32 && read(end - 32, b, 32) && std::memcmp(b, "APETAGEX", 8) == 0) {
      // The APE footer has its size (counting the footer but not the header) at byte 12 and its
      // flags at byte 20. Bit 31 means a 32-byte header also precedes the tag.
      const std::uint64_t size = Le32(b + 12), flags = Le32(b + 20);
      const std::uint64_t total = size + ((flags & 0x80000000u) ? 32 : 0);
      // The size must cover at least the footer, and the whole tag must fit above the audio start.
      if (size >= 32 && total <= room) {
        end -= total;
        continue;
      }
    }
    // A Lyrics3 v2 block ends in a six-digit size and "LYRICS200". The size counts from
    // "LYRICSBEGIN" up to the size field.
    if (room >= 15 && read(end - 15, b, 15) && std::memcmp(b + 6, "LYRICS200", 9) == 0) {
      std::uint64_t size = 0;
      bool digits = true;
      for (int i = 0; i < 6; ++i) {
        digits = digits && b[i] >= '0' && b[i] <= '9';
        // Non-digits still add to the sum, but then `digits` rejects the block.
        size = size * 10 + (b[i] - '0');
      }
      unsigned char begin[11] = {};
      // For example, a size of "000100" means the block takes 100 + 15 = 115 bytes and must begin
      // with "LYRICSBEGIN".
      if (digits && size + 15 <= room && size >= 11 && read(end - 15 - size, begin, 11) &&
          std::memcmp(begin, "LYRICSBEGIN", 11) == 0) {
        end -= size + 15;
        continue;
      }
    }
    // A v2.4 footer reads "3DI" with a syncsafe size. The tag then covers 10 header bytes, that
    // size and 10 footer bytes, and must begin with "ID3". Only one trailing ID3v2 tag is taken.
    if (layout.trailingBytes == 0 && room >= 20 && read(end - 10, b, 10) && std::memcmp(b, "3DI", 3) == 0 &&
        ((b[6] | b[7] | b[8] | b[9]) & 0x80) == 0) {
      const std::uint64_t total = 20 + (std::uint64_t{b[6]} << 21 | std::uint64_t{b[7]} << 14 | b[8] << 7 | b[9]);
      unsigned char start[3] = {};
      if (total <= room && read(end - total, start, 3) && std::memcmp(start, "ID3", 3) == 0) {
        layout.trailingStart = end - total;
        layout.trailingBytes = total;
        end -= total;
        continue;
      }
    }
    // Without a footer, the window is searched backwards for an "ID3" header whose size ends
    // exactly at `end`.
    if (layout.trailingBytes == 0 && room >= 10) {
      // A tag without a footer: its header, no further back than the search reaches, says it ends
      // exactly here.
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(room, kTrailingSearchBytes));
      std::string window(n, '\0');
      if (read(end - n, reinterpret_cast<unsigned char*>(window.data()), n)) {
        for (std::size_t i = window.rfind("ID3"); i != std::string::npos && i + 10 <= n;
             i = i == 0 ? std::string::npos : window.rfind("ID3", i - 1)) {
          const std::string_view hv = std::string_view(window).substr(i, 10);
          if (Byte(hv, 3) < 2 || Byte(hv, 3) > 4 || !IsSyncsafe(hv, 6)) continue;
          // For example, in a 1000-byte window, "ID3" at byte 700 with size 290 matches, because
          // 700 + 10 + 290 = 1000.
          if (i + 10 + std::uint64_t{Syncsafe(hv, 6)} == n) {
            layout.trailingStart = end - n + i;
            layout.trailingBytes = n - i;
            end = layout.trailingStart;
            break;
          }
        }
        // A found tag continues the peeling. A failed search falls through and ends the loop.
        if (layout.trailingBytes != 0) continue;
      }
    }
    break;
  }
  // The audio lies between the front tag and the first trailing block.
  layout.audioEnd = end;
  return layout;
}

bool ReadId3Tag(const SourceReader& read, std::uint64_t offset, std::uint64_t limit, Id3Tag& tag,
                std::string& why) {
  // The tag is reset, so nothing from an earlier read survives a failure.
  tag = Id3Tag{};
  unsigned char h[10] = {};
  if (limit < offset + 10 || !read(offset, h, 10)) {
    why = "there is no ID3v2 tag header" + At(offset);
    return false;
  }
  const std::string_view header(reinterpret_cast<const char*>(h), 10);
  if (header.substr(0, 3) != "ID3" || h[3] < 2 || h[3] > 4) {
    why = "there is no ID3v2 tag header" + At(offset);
    return false;
  }
  if (!IsSyncsafe(header, 6)) {
    why = "the ID3v2 tag" + At(offset) + " is damaged: its size is not syncsafe";
    return false;
  }
  tag.version = h[3];
  tag.revision = h[4];
  tag.flags = h[5];
  tag.offset = offset;
  const std::uint64_t size = Syncsafe(header, 6);
  // A footer exists only in v2.4, when flag 0x10 is set.
  const std::uint64_t footer = (tag.version == 4 && (tag.flags & 0x10)) ? 10 : 0;
  tag.bytes = 10 + size + footer;
  std::uint64_t bodyEnd = offset + 10 + size;
  // A tag claiming more than `limit` is marked as cut, and only the bytes up to `limit` are read.
  if (offset + tag.bytes > limit) {
    tag.cut = true;
    bodyEnd = std::min(bodyEnd, limit);
  }
  // The body excludes the 10-byte header and the footer.
  std::string body(static_cast<std::size_t>(bodyEnd - offset - 10), '\0');
  if (!body.empty() && !read(offset + 10, reinterpret_cast<unsigned char*>(body.data()), body.size())) {
    why = "cannot read the ID3v2 tag" + At(offset);
    return false;
  }
  std::string_view frames = body;
  const std::uint64_t framesAt = offset + 10;
  if (tag.version == 2) {
    // In v2.2, flag 0x40 marks compression. The tag is returned with no frames and the reason in
    // `uncarriable`.
    if (tag.flags & 0x40) {
      tag.uncarriable = "the ID3v2.2 tag is compressed, which no reader undoes";
      return true;
    }
    // In v2.2 and v2.3, unsynchronisation covers the whole body. In v2.4 the flag is passed on,
    // and each frame undoes its own.
    if (tag.flags & 0x80) body = UndoUnsynchronisation(body);
    WalkFrames(body, true, framesAt, tag);
    return true;
  }
  // An extended header the flag announces; some programs set the flag and write none, so a frame
  // standing where it should begin means there is none.
  std::size_t skip = 0;
  const bool unsynchronised = tag.flags & 0x80;
  if (tag.version == 3 && unsynchronised) body = UndoUnsynchronisation(body);
  frames = body;
  if ((tag.flags & 0x40) && !IsFrameId(frames, 0, 4) && frames.size() >= 4) {
    // A v2.4 extended header size is syncsafe and counts its own four bytes. A v2.3 size is plain
    // and leaves them out, hence the + 4.
    const std::uint64_t ext = tag.version == 4 ? Syncsafe(frames, 0) : 4 + std::uint64_t{Be32(frames, 0)};
    // An extended header that does not fit makes the whole body count as skipped, so no frames are
    // read.
    if (ext >= 4 && ext <= frames.size()) {
      skip = static_cast<std::size_t>(ext);
    } else {
      tag.skipped.push_back("an extended header" + At(framesAt) + " that reaches past the tag's end");
      skip = frames.size();
    }
  }
  frames.remove_prefix(skip);
  if (tag.version == 3) {
    // `asWritten` stays true only for a v2.3 tag without the unsynchronisation or extended-header
    // flags whose frames all kept their source ids.
    tag.asWritten = !(tag.flags & 0xC0);
    WalkFrames(frames, false, framesAt + skip, tag);
    if (tag.asWritten)
      for (const Id3Frame& frame : tag.frames) tag.asWritten = tag.asWritten && frame.id == frame.sourceId;
  } else {
    // v2.4 frames are converted at depth 0, with the tag-wide unsynchronisation flag passed to
    // every frame.
    ConvertId3v24Frames(frames, unsynchronised, framesAt + skip, tag);
  }
  return true;
}

}  // namespace vexalo

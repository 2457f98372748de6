/*
 * Holds the seven tag fields in fixed slots plus a comment string, converts a frame's decoded
 * characters to UTF-8 and edited UTF-8 back to frame bytes, and fills the fields from a song file.
 * SetText is the one way text enters a field, and it enforces each field's capacity and keeps
 * characters whole. EncodeTagText and TagTextToUtf8 share the CP949 options, and EncodeTagText
 * calls TagTextToUtf8 to check that CP949 bytes read back as typed. ReadTagFields leaves the
 * reading to ReadSongTags and only copies its result out.
 */
#include "tags/tag_fields.h"

#include <algorithm>
#include <cstring>

#include "common/settings.h"
#include "common/text_chars.h"
#include "common/text_codec.h"
#include "common/text_encoding.h"
#include "tags/id3v2_source.h"
#include "tags/song_tags.h"

namespace vexalo {

// A short slot keeps one of its 512 bytes for the terminating zero, so it holds at most 511 text
// bytes; the comment has no terminator to reserve.
std::size_t TagTextCapacity(int item) { return item == kTagComment ? kTagCommentBytes : kTagSlotBytes - 1; }

void TagFields::Clear() {
  std::memset(text, 0, sizeof text);
  comment.clear();
  std::memset(length, 0, sizeof length);
}

std::string_view TagFields::Text(int item) const {
  if (item < 0 || item >= kTagItemCount) return {};
  if (item == kTagComment) return comment;
  // strnlen is bounded by the slot size, so the view never runs past the slot even if no zero byte
  // is found in it.
  return std::string_view(text[item], ::strnlen(text[item], kTagSlotBytes));
}

void TagFields::SetText(int item, std::string_view value) {
  if (item < 0 || item >= kTagItemCount) return;
  std::size_t n = std::min(value.size(), TagTextCapacity(item));
  // An embedded zero ends the text early: "ab\0cd" stores "ab".
  n = ::strnlen(value.data(), n);
  // Only after a cut does n step back over continuation bytes (10xxxxxx) at the first byte not
  // kept, so no half character stays. With 510 ASCII bytes and then a two-byte character, the cut
  // at 511 lands on its second byte and n falls back to 510. After a cut at a zero, value[n] is
  // that zero and nothing moves.
  if (n < value.size())
    while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
  if (item == kTagComment) {
    comment.assign(value.data(), n);
    return;
  }
  std::memcpy(text[item], value.data(), n);
  // Zeroing the rest of the slot clears whatever a longer earlier text left behind, so the slot's
  // first zero always ends the new text.
  std::memset(text[item] + n, 0, kTagSlotBytes - n);
}

void TagFields::SetLengthsFromTexts() {
  for (int i = 0; i < kTagItemCount; ++i) length[i] = static_cast<std::int32_t>(Text(i).size());
}

TagTextOptions TagTextOptionsFromSettings() {
  TagTextOptions options;
  options.readLatin1AsCp949 = UserSettings().Bool(kSettingReadLatin1TagsAsCp949);
  options.writeKoreanAsCp949 = UserSettings().Bool(kSettingWriteKoreanTagsAsCp949);
  return options;
}

std::string TagTextToUtf8(std::u32string_view characters, int encoding, const TagTextOptions& options) {
  std::string out;
  // Only an ISO-8859-1 frame whose characters all fit in one byte is tried as CP949, and only when
  // the options ask for that.
  const bool bytes = encoding == 0 && std::all_of(characters.begin(), characters.end(), [](char32_t c) { return c <= 0xFF; });
  if (bytes && options.readLatin1AsCp949) {
    std::string raw(characters.begin(), characters.end());
    // When Cp949HangulReading finds no Hangul reading, the same characters fall through to the
    // plain conversion below.
    if (std::optional<std::string> korean = Cp949HangulReading(raw)) return std::move(*korean);
  }
  out.reserve(characters.size());
  // A surrogate or a code point past U+10FFFF (the library decodes both from bad UTF-8 or UTF-16)
  // has no UTF-8 form: the slot would no longer be UTF-8, and the window would show it empty.
  for (char32_t c : characters) AppendUtf8(out, (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? 0xFFFD : c);
  return out;
}

TagFrameText EncodeTagText(std::string_view utf8, const TagTextOptions& options) {
  TagFrameText frame;
  const DecodedText decoded = DecodeText(utf8, EncodingChoice::Utf8);
  std::u32string characters;
  // The walk relies on the lead byte, because DecodeText has already produced valid UTF-8. Below
  // 0x80 it takes 1 byte, below 0xE0 2, below 0xF0 3, otherwise 4. The mask 0x7F >> n keeps the
  // lead's payload bits: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
  for (std::size_t i = 0; i < decoded.utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(decoded.utf8[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(decoded.utf8[i + k]) & 0x3F);
    if (c == kByteEscapeFirst) c = 0;  // the slot's zero bytes stay zero bytes
    characters.push_back(c);
    i += n;
  }
  if (std::all_of(characters.begin(), characters.end(), [](char32_t c) { return c <= 0xFF; })) {
    frame.bytes.assign(characters.begin(), characters.end());
    // ISO-8859-1 that reads as CP949 Hangul ("\u00C3\u00A2" is 창) would not read back as typed.
    if (!options.readLatin1AsCp949 || !Cp949HangulReading(frame.bytes)) return frame;
    frame.bytes.clear();
  }
  // The CP949 bytes are widened to one character per byte and read back with the default options,
  // which read Hangul as CP949. They are kept only when that gives exactly the typed UTF-8 again;
  // otherwise the text goes to UTF-16.
  if (options.writeKoreanAsCp949) {
    Cp949Encoded cp949 = EncodeCp949(utf8);
    if (cp949.Ok()) {
      const std::u32string asBytes(cp949.bytes.begin(), cp949.bytes.end());
      std::u32string latin1;
      for (char32_t c : asBytes) latin1.push_back(c & 0xFF);
      if (TagTextToUtf8(latin1, 0, TagTextOptions{}) == utf8) {
        frame.bytes = std::move(cp949.bytes);
        return frame;
      }
    }
  }
  // This is the fallback for every text that reaches it: UTF-16 with a byte-order mark, which
  // holds any character.
  frame.encoding = 1;
  frame.bytes = Utf16WithByteOrderMark(characters);
  return frame;
}

int ReadTagFields(const std::string& path, TagFields& fields, std::span<unsigned char> blockBuffer,
                  const TagTextOptions& options) {
  SongTagReading reading;
  // A failed read returns here, before either `fields` or `blockBuffer` is touched.
  if (!ReadSongTags(path, reading, options)) return 0;
  fields = reading.fields;
  std::fill(blockBuffer.begin(), blockBuffer.end(), 0);
  // A description longer than the block buffer is cut at the buffer's size.
  const std::size_t n = std::min(reading.syncSign.size(), blockBuffer.size());
  std::memcpy(blockBuffer.data(), reading.syncSign.data(), n);
  return 1;
}

}  // namespace vexalo

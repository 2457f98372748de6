// A lyrics file's bytes (LRC, SRT, text) to the core's UTF-8 text and back. Files come as UTF-8
// with or without a byte-order mark, UTF-16 or UTF-32 with one, or CP949; they are written as
// UTF-8, UTF-16 or CP949. Also the UTF-16 and ISO-8859-1 conversions the ID3 lyrics frames need.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/text_encoding.h"

namespace vexalo {

enum class LyricsEncoding { kUtf8, kUtf16, kCp949 };

// "UTF-8", "UTF-16", "CP949".
const char* LyricsEncodingName(LyricsEncoding encoding);
// The name a read encoding is told by: "UTF-16" and "UTF-32" without their byte order.
const char* ReadEncodingName(TextEncoding encoding);

// Automatic: a byte-order mark decides; without one, DetectTextEncoding does, leaning as the
// file's format does (kUtf8 for LRC, SRT, TTML and ASS). Another choice reads the text in that
// encoding. Bytes that are not in the encoding stay as byte escapes.
DecodedText ReadLyricsFileText(std::string_view bytes, EncodingChoice choice = EncodingChoice::Automatic,
                               EncodingLean lean = EncodingLean::kCp949);

// The text as a file's bytes: kUtf16 is little-endian after its byte-order mark FF FE, which it
// always has; kUtf8 has the mark EF BB BF only when asked for. What the encoding cannot hold is
// counted (a '?' stands in its place) and the file must then not be written.
EncodedText LyricsFileBytesOf(std::string_view text, LyricsEncoding encoding, bool byteOrderMark = false);

// UTF-16 (without a byte-order mark; unpaired surrogates become U+FFFD) to UTF-8 and back.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
std::string Utf8ToUtf16(std::string_view utf8, bool bigEndian);
// ISO-8859-1 to UTF-8; the reverse when every character is below U+0100.
std::string Latin1ToUtf8(std::string_view latin1);
std::optional<std::string> Utf8ToLatin1(std::string_view utf8);

}  // namespace vexalo

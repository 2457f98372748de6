// Encoding detection and decoding over any bytes: every choice decodes to the core's text, the
// choice made is the one said, and the text encoded again in the encoding it was read in gives
// back the file's bytes after its byte-order mark, wherever every unit decoded.
#include <optional>
#include <string>
#include <string_view>

#include "common/text_chars.h"
#include "common/text_encoding.h"
#include "fuzz/fuzz_support.h"

using namespace vexalo;
using vexalo::fuzz::Hex;

namespace {

// The file's text again in `encoding`, or nullopt where the writer has no such encoding.
std::optional<std::string> Again(const std::string& text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Cp949:
    case TextEncoding::Utf8:
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
      return EncodeText(text, encoding).bytes;
    default:
      return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const EncodingGuess guess = DetectTextEncoding(bytes);
  FUZZ_CHECK(guess.bomBytes <= 4 && guess.bomBytes <= size);
  for (EncodingChoice choice :
       {EncodingChoice::Automatic, EncodingChoice::Cp949, EncodingChoice::Utf8, EncodingChoice::Utf16}) {
    const DecodedText d = DecodeText(bytes, choice);
    FUZZ_CHECK(IsWellFormed(d.utf8) && d.utf8.find('\0') == std::string::npos, "bytes " + Hex(bytes));
    if (choice == EncodingChoice::Automatic) FUZZ_CHECK(d.encoding == guess.encoding && d.bomBytes == guess.bomBytes);
    if (choice == EncodingChoice::Cp949) FUZZ_CHECK(d.encoding == TextEncoding::Cp949 && d.bomBytes == 0);
    // Bytes that are no CP949 character are kept and written back as they were; other bytes
    // that are no character have no form in UTF-8, and UTF-16 and UTF-32 units are replaced.
    if (d.encoding != TextEncoding::Cp949 && d.invalid != 0) continue;
    const std::optional<std::string> again = Again(d.utf8, d.encoding);
    if (!again) continue;
    const std::string_view body = bytes.substr(d.bomBytes);
    FUZZ_CHECK(*again == body, "bytes " + Hex(bytes) + "\nread as " + EncodingName(d.encoding) + "\nagain " + Hex(*again));
  }
  return 0;
}

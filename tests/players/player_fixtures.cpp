#include "player_fixtures.h"

#include <fstream>
#include <iterator>

#include "common/text_codec.h"
#include "support/run_tool.h"
#include "sync/lrc_format.h"
#include "syncmp3/lyrics_frames.h"

namespace vexalo::test {

std::string Id3Tag23(const std::string& frames) {
  const auto n = static_cast<std::uint32_t>(frames.size());
  std::string tag = "ID3";
  tag += {3, 0, 0, static_cast<char>(n >> 21 & 0x7F), static_cast<char>(n >> 14 & 0x7F), static_cast<char>(n >> 7 & 0x7F),
          static_cast<char>(n & 0x7F)};
  return tag + frames;
}

std::string Mp3WithTag(const std::string& tag) {
  std::ifstream in(FixturePath("stereo_44k.mp3"), std::ios::binary);
  return tag + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SyltFrameOf(const std::string& lrc) {
  return BuildId3Frame("SYLT", BuildSyltBody(LrcToEditorForm(EncodeCp949(lrc).bytes).editorText));
}

std::string UsltFrameOf(const std::string& lrc) {
  const LrcImport imported = LrcToEditorForm(EncodeCp949(lrc).bytes);
  return BuildId3Frame("USLT", BuildUsltBody(imported.editorText, imported.tags));
}

}  // namespace vexalo::test

// The window's toolkit-free pieces: the editor text's two forms and their offsets, and the back
// buffer's drawing rules.
#include <gtest/gtest.h>

#include "app/back_buffer.h"
#include "app/editor_text.h"

namespace vexalo::app {
namespace {

TEST(EditorText, CrLfBecomesOneLineEndAndComesBackAsCrLf) {
  const std::string core = "ab\r\n\xED\x95\x9C\xEA\xB8\x80\r\nz\rq";  // ab / 한글 / z / q
  const std::u32string shown = EditorCharsFromCore(core, 0);
  EXPECT_EQ(shown, U"ab\n한글\nz\nq");
  EXPECT_EQ(CoreFromEditorChars(shown, 0), "ab\r\n한글\r\nz\r\nq");
}

TEST(EditorText, OffsetsCountTheCoresUtf8BytesAndCrLf) {
  // "§00012345»" is an editor long tag: each mark two bytes of UTF-8; Hangul takes three, an
  // emoji four.
  const std::string core = "\u00A7" "00012345" "\u00BB\r\n한a\U0001F3B5b";
  const std::u32string chars = EditorCharsFromCore(core, 0);
  ASSERT_EQ(chars.size(), 15u);  // mark, 8 digits, mark, line end, 한, a, note, b
  const EditorOffsets offsets(chars, 0);
  EXPECT_EQ(offsets.ByteCount(), core.size());
  EXPECT_EQ(offsets.ByteOfChar(10), 12);  // the line end
  EXPECT_EQ(offsets.ByteOfChar(11), 14);  // 한 after CR LF
  EXPECT_EQ(offsets.ByteOfChar(12), 17);
  EXPECT_EQ(offsets.ByteOfChar(14), 22);
  EXPECT_EQ(offsets.CharOfByte(15), 11);  // inside 한
  EXPECT_EQ(offsets.CharOfByte(20), 13);  // inside the note
  EXPECT_EQ(offsets.LineIndex(0), 0);
  EXPECT_EQ(offsets.LineIndex(1), 14);
  EXPECT_EQ(offsets.LineIndex(2), -1);
  EXPECT_EQ(offsets.LineOfChar(12), 1);
}

TEST(EditorText, ByteEscapesShowAsPrivateUseCharactersTheTextDoesNotHold) {
  const std::string escapeFF = "\xED\xB3\xBF";  // the byte 0xFF of a file, kept
  EXPECT_EQ(EscapeBaseFor("no escape \uF7FF"), 0u);
  const std::string core = "a" + escapeFF + "b";
  const char32_t base = EscapeBaseFor(core);
  ASSERT_EQ(base, 0xF700u);
  const std::u32string shown = EditorCharsFromCore(core, base);
  EXPECT_EQ(shown, U"a\uF7FFb");
  EXPECT_EQ(CoreFromEditorChars(shown, base), core);
  EXPECT_EQ(EditorOffsets(shown, base).ByteCount(), core.size());
  // A text that holds a real character of that range shows its escapes elsewhere, so the real
  // one stays a character and is never taken back as a byte.
  const std::string both = core + "\uF7FF";
  const char32_t other = EscapeBaseFor(both);
  ASSERT_NE(other, 0xF700u);
  const std::u32string shownBoth = EditorCharsFromCore(both, other);
  EXPECT_EQ(shownBoth.back(), U'\uF7FF');
  EXPECT_EQ(CoreFromEditorChars(shownBoth, other), both);
  // Without escapes nothing is mapped back: a typed private-use character stays one.
  EXPECT_EQ(CoreFromEditorChars(U"x\uF7FF", 0), "x\uF7FF");
}

TEST(BackBuffer, LineLeavesItsEndPointAndTracksTheChangedRegion) {
  BackBuffer buffer(20, 10, RGB(1, 2, 3));
  std::vector<Colour> out;
  buffer.TakeDirty(out);
  buffer.Line(2, 5, 2, 1, RGB(0, 200, 100));
  EXPECT_EQ(buffer.GetPixel(2, 5), RGB(0, 200, 100));
  EXPECT_EQ(buffer.GetPixel(2, 2), RGB(0, 200, 100));
  EXPECT_EQ(buffer.GetPixel(2, 1), RGB(1, 2, 3));
  buffer.Line(4, 4, 4, 4, RGB(9, 9, 9));  // a line to its own start paints nothing
  EXPECT_EQ(buffer.GetPixel(4, 4), RGB(1, 2, 3));
  const Rect dirty = buffer.TakeDirty(out);
  EXPECT_LE(dirty.left, 2);
  EXPECT_GE(dirty.right, 3);
  EXPECT_LE(dirty.top, 1);
  EXPECT_GE(dirty.bottom, 6);
  EXPECT_EQ(buffer.PeekDirty(), Rect{});
}

TEST(BackBuffer, BlitAndFillAreClippedToTheRaster) {
  BackBuffer buffer(4, 4, 0);
  Picture p{3, 3, std::vector<Colour>(9, RGB(7, 7, 7))};
  buffer.Blit(2, 2, p);
  buffer.FillSolid(-5, -5, 1, 1, RGB(1, 1, 1));
  EXPECT_EQ(buffer.GetPixel(3, 3), RGB(7, 7, 7));
  EXPECT_EQ(buffer.GetPixel(0, 0), RGB(1, 1, 1));
  EXPECT_EQ(buffer.GetPixel(1, 1), 0u);
  EXPECT_EQ(buffer.GetPixel(9, 9), 0u);
}

// Nearest-pixel stretching, repeated rows copied from the row above: every case compared with
// the pixel-by-pixel mapping, clipped to the raster.
TEST(BackBuffer, StretchBlitMatchesTheNearestPixelOfEveryRow) {
  Picture p{4, 3, {}};
  for (int i = 0; i < 12; ++i) p.pixels.push_back(RGB(10 * i, 255 - i, i));
  struct Case {
    Rect source, dest;
  };
  const Case cases[] = {
      {{0, 0, 4, 3}, {1, 1, 13, 10}},    // enlarged: rows repeat
      {{1, 1, 3, 3}, {-3, -4, 7, 9}},    // part of it, cut at the top left
      {{0, 0, 4, 3}, {5, 2, 7, 4}},      // shrunk
      {{0, 2, 4, 3}, {0, 6, 16, 30}},    // one row stretched down past the bottom
      {{0, 0, 4, 3}, {2, 0, 6, 3}},      // same size
  };
  for (const Case& c : cases) {
    BackBuffer buffer(16, 12, RGB(1, 1, 1));
    buffer.StretchBlit(p, c.source, c.dest);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        Colour want = RGB(1, 1, 1);
        if (x >= c.dest.left && x < c.dest.right && y >= c.dest.top && y < c.dest.bottom) {
          const int sx = c.source.left + (x - c.dest.left) * c.source.Width() / c.dest.Width();
          const int sy = c.source.top + (y - c.dest.top) * c.source.Height() / c.dest.Height();
          want = p.pixels[static_cast<std::size_t>(sy * p.width + sx)];
        }
        ASSERT_EQ(buffer.GetPixel(x, y), want) << "at " << x << "," << y << " to " << c.dest.left << "," << c.dest.top;
      }
  }
}

// The window's present path: the changed region is taken without a copy (widened as TakeDirty
// widens it), the rows are read in place, and a resize within the reserved room shows only the
// background.
TEST(BackBuffer, RegionTakenWithoutCopyAndRowsReadInPlace) {
  BackBuffer buffer(10, 8, RGB(0, 0, 9));
  buffer.Reserve(40, 30);
  std::vector<Colour> out;
  buffer.TakeDirty(out);
  buffer.FillSolid(3, 3, 5, 6, RGB(200, 0, 0));
  EXPECT_EQ(buffer.TakeDirtyRegion(2), (Rect{2, 2, 6, 6}));
  EXPECT_EQ(buffer.TakeDirtyRegion(2), Rect{});
  buffer.ReadPixels([](const Colour* pixels, int width, int height) {
    ASSERT_EQ(width, 10);
    ASSERT_EQ(height, 8);
    EXPECT_EQ(pixels[4 * width + 3], RGB(200, 0, 0));
    EXPECT_EQ(pixels[4 * width + 5], RGB(0, 0, 9));
  });
  buffer.Resize(30, 20, RGB(0, 9, 0));
  EXPECT_EQ(buffer.TakeDirtyRegion(), (Rect{0, 0, 30, 20}));
  buffer.ReadPixels([](const Colour* pixels, int width, int height) {
    for (int i = 0; i < width * height; ++i) ASSERT_EQ(pixels[i], RGB(0, 9, 0)) << i;
  });
}

}  // namespace
}  // namespace vexalo::app

/*
 * Holds the skin's fixed tables as constant arrays and answers lookups over them by linear search:
 * bitmap sizes, framework placements, painted buttons and cursors. SliceOf turns a bitmap's size
 * into stretch insets, splitting each side at the middle by default and overriding this for the
 * pieces that stretch. SkinExtent takes the furthest right and bottom edge over the framework and
 * both looks of every button. Answers maps a button's Activity onto player states. Nothing here
 * changes at run time, so no call order is needed.
 */
#include "form/skin_layout.h"

#include <algorithm>

#include "common/control_ids.h"
#include "common/shared_state.h"
#include "form/command_registry.h"

namespace vexalo::skin {

namespace {

// Top bar pictures: the normal look leaves a margin of background on its right and bottom that
// the smaller highlighted look does not cover.
constexpr int kTopNormalW = 76, kTopNormalH = 38;
// The highlighted look is 4 pixels narrower and 3 shorter than the normal one and is drawn at the
// same top-left corner.
constexpr int kTopLitW = 72, kTopLitH = 35;

// Each entry is id, width, height and the true-colour flag. Ids must be unique, because FindBitmap
// returns the first match and a later duplicate would never be found.
constexpr std::array<BitmapSpec, 49> kBitmaps{{
    {143, 767, 211, false},
    {246, 134, 19, true},
    {247, 121, 16, true},
    {268, 111, 16, true},
    {252, 27, 15, true},
    {253, 91, 19, true},
    {254, 7, 245, true},
    {255, 7, 245, true},
    {257, 549, 9, true},
    {267, 549, 11, true},
    {259, 178, 11, true},
    {258, 178, 10, true},
    {261, 157, 97, true},
    {186, kTopNormalW, kTopNormalH, false},
    {188, kTopNormalW, kTopNormalH, false},
    {212, kTopNormalW, kTopNormalH, false},
    {214, kTopNormalW, kTopNormalH, false},
    {194, kTopNormalW, kTopNormalH, false},
    {196, kTopNormalW, kTopNormalH, false},
    {198, kTopNormalW, kTopNormalH, false},
    {200, kTopNormalW, kTopNormalH, false},
    {202, kTopNormalW, kTopNormalH, false},
    {226, kTopNormalW, kTopNormalH, false},
    {185, kTopLitW, kTopLitH, true},
    {187, kTopLitW, kTopLitH, true},
    {290, kTopLitW, kTopLitH, true},
    {291, kTopLitW, kTopLitH, true},
    {193, kTopLitW, kTopLitH, true},
    {195, kTopLitW, kTopLitH, true},
    {197, kTopLitW, kTopLitH, true},
    {199, kTopLitW, kTopLitH, true},
    {201, kTopLitW, kTopLitH, true},
    {283, kTopLitW, kTopLitH, true},
    {239, 106, 23, true},
    {240, 106, 23, true},
    {241, 106, 23, true},
    {242, 106, 23, true},
    {243, 105, 22, true},
    {244, 105, 22, true},
    {228, 40, 22, true},
    {229, 40, 22, true},
    {230, 42, 22, true},
    {231, 42, 22, true},
    {232, 41, 22, true},
    {233, 41, 22, true},
    {234, 42, 22, true},
    {235, 42, 22, true},
    {236, 41, 22, true},
    {237, 41, 22, true},
}};

// Later entries paint over earlier ones, so the background 143 comes first and the lyric panel 261
// last. The two uses of 254 and 255 differ only in x.
constexpr std::array<Placement, 15> kFramework{{
    {143, 0, 0},
    {246, 25, 280},
    {247, 600, 277},
    {268, 600, 422},
    {252, 705, 462},
    {253, 173, 304},
    {254, 15, 270},
    {255, 557, 270},
    {257, 15, 270},
    {267, 15, 505},
    {254, 570, 270},
    {255, 740, 270},
    {259, 570, 270},
    {258, 570, 505},
    {261, 580, 295},
}};

// Top buttons sit on a 76-pixel pitch. For n = 3, x = 5 + 152 = 157, and the inclusive hit
// rectangle runs from (157, 4) to (222, 34), inside the 76 x 38 normal look.
constexpr Button Top(int n, int normal, int lit, const char* tip, int cursor, int command) {
  const int x = 5 + 76 * (n - 1);
  return Button{normal, lit, x, 4, HitRect{x, 4, x + 65, 34}, tip, cursor, command, Activity::Always};
}

// Lower buttons get no tip and cursor 0; their hit rectangle is given separately from the drawing
// point.
constexpr Button Lower(int normal, int lit, int x, int y, HitRect hit, int command, Activity activity) {
  return Button{normal, lit, x, y, hit, nullptr, 0, command, activity};
}

// The order must follow ButtonIndex, since ButtonAt indexes this array by those values. Every
// normal and lit id must also be in kBitmaps, or SkinExtent leaves that look out.
const std::array<Button, kButtonCount> kButtons{{
    Top(1, 186, 185, " MP3 File Open", 170, kIdMp3FileOpen),
    Top(2, 188, 187, " SyncMP3 File Save", 170, kIdSyncMp3FileSave),
    Top(3, 212, 290, " Song Text File Open", 170, kIdTextOpen),
    Top(4, 214, 291, " Song Text File Save", 170, kIdTextSave),
    Top(5, 194, 193, " All Waveform View", 179, kIdWholeView),
    Top(6, 196, 195, " Partial WaveForm View", 177, kIdWindowView),
    Top(7, 198, 197, " MP3 File + Text File", 170, kIdMp3PlusTextFile),
    Top(8, 200, 199, " Text Editor Window Clear", 170, kIdEditorClear),
    Top(9, 202, 201, " ID3 Tag Editor", 170, kIdId3TagEditor),
    Top(10, 226, 283, " Vexalo Caption Editor Help", 178, kIdHelpFinder),
    Lower(239, 240, 33, 303, {33, 303, 135, 324}, kIdcInsertTimeInfo, Activity::SongLoaded),
    Lower(241, 242, 320, 303, {320, 303, 424, 324}, kIdcSideTimeButton, Activity::WindowViewOnly),
    Lower(243, 244, 610, 487, {610, 487, 713, 506}, kIdcAdjust, Activity::SongLoaded),
    Lower(228, 229, 540, 240, {540, 240, 577, 257}, kIdcRewind, Activity::WindowViewOnly),
    Lower(230, 231, 582, 240, {582, 240, 619, 257}, kIdcForward, Activity::WindowViewOnly),
    Lower(232, 233, 624, 240, {624, 240, 661, 257}, kIdcPlay, Activity::SongLoaded),
    Lower(234, 235, 666, 240, {666, 240, 703, 257}, kIdcPause, Activity::WholeViewOnly),
    Lower(236, 237, 708, 240, {708, 240, 745, 257}, kIdcStop, Activity::SongLoaded),
}};

// Hot spots: the arrow's tip for the pointer shapes, the lens centre for the two magnifiers.
constexpr std::array<CursorSpec, 4> kCursors{{
    {170, 32, 32, 10, 2},   // pointing hand: command buttons
    {177, 32, 32, 12, 12},  // magnifier with "+": the 200-frame window view
    {178, 32, 32, 2, 2},    // arrow with "?": help
    {179, 32, 32, 12, 12},  // magnifier with "1:1": the whole waveform
}};

}  // namespace

std::span<const BitmapSpec> Bitmaps() { return kBitmaps; }

// Linear search over the 49 entries; an id not in the table gives nullopt.
std::optional<BitmapSpec> FindBitmap(int id) {
  auto it = std::find_if(kBitmaps.begin(), kBitmaps.end(), [id](const BitmapSpec& b) { return b.id == id; });
  if (it == kBitmaps.end()) return std::nullopt;
  return *it;
}

std::span<const Placement> FrameworkPlacements() { return kFramework; }

// Default insets split each side at its middle, so the picture keeps its size: 246 (134 x 19) gets
// left 67, right 67, top 9, bottom 10. An id missing from kBitmaps gets only its id set.
SkinSlice SliceOf(int id) {
  const std::optional<BitmapSpec> b = FindBitmap(id);
  if (!b) return SkinSlice{id};
  SkinSlice s{id, b->width, b->height, b->width / 2, b->height / 2, b->width - b->width / 2, b->height - b->height / 2};
  switch (id) {
    case 143:  // the top bar strip and the white waveform field in its rims
      // 143 is 767 x 211; with these insets its middle 731 x 149 pixels stretch.
      s.left = 24, s.top = 48, s.right = 12, s.bottom = 14;
      break;
    case 254:  // the frames' sides: a band that runs the whole height
    case 255:
      // A side band keeps its halves across but stretches over its full height: 254 is 7 x 245,
      // giving left 3, right 4, top and bottom 0.
      s.top = s.bottom = 0;
      break;
    case 259:  // the panel frame's top and bottom: rounded corners, then a straight band
    case 258:
      // 259 is 178 x 11: the 12-pixel corners stay and the middle 154 columns stretch, while the
      // rows keep their halves of 5 and 6.
      s.left = s.right = 12;
      break;
    case 261:  // the lyric panel's rounded face
      // The 157 x 97 face keeps an 8-pixel rim and stretches its middle 141 x 81 both ways.
      s.left = s.top = s.right = s.bottom = 8;
      break;
    default:
      break;
  }
  return s;
}

bool Answers(Activity activity, int playerState) {
  switch (activity) {
    case Activity::Always:
      return true;
    case Activity::SongLoaded:
      return SongShown(playerState);
    case Activity::WindowViewOnly:
      return playerState == kStateWindowView;
    case Activity::WholeViewOnly:
      return playerState == kStateWholeView;
  }
  // Reached only for a value outside the four enumerators, such as one cast from an int; such a
  // button answers in no state.
  return false;
}

const std::array<Button, kButtonCount>& Buttons() { return kButtons; }

// Bitmap ids missing from kBitmaps add nothing. With these tables the result is 767 x 516: the
// width comes from 143 at x 0, the height from 267 (11 rows) at y 505.
Extent SkinExtent() {
  Extent e{0, 0};
  auto grow = [&e](int id, int x, int y) {
    if (auto entry = FindBitmap(id)) {
      e.width = std::max(e.width, x + entry->width);
      e.height = std::max(e.height, y + entry->height);
    }
  };
  for (const Placement& p : kFramework) grow(p.id, p.x, p.y);
  for (const Button& b : kButtons) {
    grow(b.normal, b.x, b.y);
    grow(b.highlighted, b.x, b.y);
  }
  return e;
}

std::span<const CursorSpec> Cursors() { return kCursors; }

// Same linear lookup as FindBitmap, over the four cursors.
std::optional<CursorSpec> FindCursor(int id) {
  auto it = std::find_if(kCursors.begin(), kCursors.end(), [id](const CursorSpec& c) { return c.id == id; });
  if (it == kCursors.end()) return std::nullopt;
  return *it;
}

}  // namespace vexalo::skin

// What the window remembers and where it opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "form/window_state.h"
#include "support/temp_folder.h"

namespace vexalo::test {
namespace {

TEST(WindowState, RoundTripsAndRefusesWhatIsNotARecord) {
  const WindowState s{-20, 30, 1280, 1000, true, true};
  EXPECT_EQ(ParseWindowState(FormatWindowState(s)), s);
  const std::string good = FormatWindowState(s);
  for (const std::string& bad : {std::string(), std::string("x=1\n"), good.substr(0, good.find("height")),
                                 good + "width=abc\n", good + "x=99999999\n",
                                 std::string("vexalo-caption window 1\nx=0\ny=0\nwidth=0\nheight=10\n")})
    EXPECT_FALSE(ParseWindowState(bad)) << bad;
  // Keys of a later version are passed over.
  EXPECT_EQ(ParseWindowState(good + "dock=left\n"), s);
}

using WindowStateFile = TempFolderTest;

TEST_F(WindowStateFile, SavedAndLoadedInTheStateFolder) {
  setenv("VEXALO_STATE_DIR", P("state").c_str(), 1);
  EXPECT_FALSE(LoadWindowState());
  const WindowState s{10, 20, 900, 700, false, true};
  ASSERT_TRUE(SaveWindowState(s));
  EXPECT_EQ(WindowStatePath(), P("state") + "/window.txt");
  EXPECT_EQ(LoadWindowState(), s);
  unsetenv("VEXALO_STATE_DIR");
}

TEST(WindowState, OpensWhereItWasLeftWhileThatIsOnAScreen) {
  const std::vector<Rect> screens{Rect{0, 0, 1280, 1024}, Rect{1280, 0, 3200, 1080}};
  // Nothing remembered: the minimum, centred on the primary screen as the fixed window was.
  EXPECT_EQ(PlaceWindow(std::nullopt, screens, 800, 600), (Rect{240, 212, 1040, 812}));
  // Remembered on the second screen.
  WindowState s{1400, 50, 1500, 900, false, false};
  EXPECT_EQ(PlaceWindow(s, screens, 800, 600), (Rect{1400, 50, 2900, 950}));
  // Smaller than the minimum grows to it; a place that would run off the screen is moved onto it.
  s = WindowState{1000, 700, 500, 400, false, false};
  EXPECT_EQ(PlaceWindow(s, screens, 800, 600), (Rect{480, 424, 1280, 1024}));
  // Off every screen (a screen unplugged), or larger than its screen: centred again.
  s = WindowState{5000, 50, 900, 700, false, false};
  EXPECT_EQ(PlaceWindow(s, screens, 800, 600), (Rect{240, 212, 1040, 812}));
  s = WindowState{0, 0, 1300, 1000, false, false};
  EXPECT_EQ(PlaceWindow(s, {Rect{0, 0, 1280, 1024}}, 800, 600), (Rect{240, 212, 1040, 812}));
}

}  // namespace
}  // namespace vexalo::test

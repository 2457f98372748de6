// The state folder's place: $XDG_STATE_HOME counts only when it is an absolute path, as the XDG
// rules say; a relative one is ignored and the folder under $HOME is used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/recovery_file.h"
#include "support/temp_folder.h"

namespace vexalo {
namespace {

using StateFolder = test::TempFolderTest;

TEST_F(StateFolder, ARelativeXdgStateHomeIsIgnored) {
  const char* keptHome = std::getenv("HOME");
  const std::string home = keptHome ? keptHome : "";
  const char* keptOverride = std::getenv("VEXALO_STATE_DIR");
  const std::string override = keptOverride ? keptOverride : "";
  ::unsetenv("VEXALO_STATE_DIR");
  ::setenv("HOME", dir.string().c_str(), 1);
  const std::string underHome = P(".local/state/vexalo-caption/x");
  const struct {
    std::string xdg;
    std::string path;
  } cases[] = {
      {"relative/state", underHome},
      {"./state", underHome},
      {"state", underHome},
      {"", underHome},
      {P("xdg"), P("xdg") + "/vexalo-caption/x"},
  };
  for (const auto& c : cases) {
    ::setenv("XDG_STATE_HOME", c.xdg.c_str(), 1);
    EXPECT_EQ(StateFilePath("x"), c.path) << "XDG_STATE_HOME=" << c.xdg;
  }
  ::unsetenv("XDG_STATE_HOME");
  ::setenv("HOME", home.c_str(), 1);
  if (keptOverride) ::setenv("VEXALO_STATE_DIR", override.c_str(), 1);
}

}  // namespace
}  // namespace vexalo

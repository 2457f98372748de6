/*
 * Locates the program's resource folder once and loads skin images from it as raster pictures,
 * toolkit bitmaps or cursors. ResourceDir caches the first candidate folder that holds a skin
 * subfolder, and ResourcePath joins relative paths onto it. Every loader goes through LoadImage,
 * which returns an invalid image for a missing or unreadable file, so each caller picks its own
 * fallback.
 */
#include "app/resources.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include <wx/image.h>
#include <wx/log.h>

#include "form/skin_layout.h"

namespace vexalo::app {

std::filesystem::path ExecutableDir() {
  char buffer[PATH_MAX];
  // readlink does not terminate the text, so one byte is kept spare and the string is built from
  // the length n. An error or an empty result gives an empty path.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n))).parent_path();
}

namespace {

std::string FindResourceDir() {
  std::error_code ec;
  const std::filesystem::path exe = ExecutableDir();
  const std::filesystem::path candidates[] = {
      exe / ".." / "share" / "vexalo-caption",  // installed: <prefix>/bin and <prefix>/share
      exe / "res",
      std::filesystem::path(VEXALO_SOURCE_DIR) / "res",
  };
  for (const auto& dir : candidates) {
    // The first folder with a skin subfolder wins, in the order listed. Filesystem errors go into
    // ec instead of being thrown.
    if (std::filesystem::is_directory(dir / "skin", ec)) return std::filesystem::weakly_canonical(dir, ec).string();
  }
  return {};
}

wxString FileName(const std::string& path) { return wxString::FromUTF8(path.c_str()); }

wxImage LoadImage(int id, int scale = 1) {
  const std::string path =
      ResourcePath("skin/" + std::to_string(id) + (scale > 1 ? "@" + std::to_string(scale) + "x" : std::string()) + ".png");
  wxImage image;
  if (!std::filesystem::exists(path)) return image;
  // Silences the toolkit's error log for this load, so a damaged file yields only an invalid
  // image.
  wxLogNull quiet;
  image.LoadFile(FileName(path), wxBITMAP_TYPE_PNG);
  return image;
}

}  // namespace

const std::string& ResourceDir() {
  // Searched once on first use; the result, even an empty one, is kept for the program's life.
  static const std::string dir = FindResourceDir();
  return dir;
}

std::string ResourcePath(const std::string& relative) {
  return (std::filesystem::path(ResourceDir()) / relative).string();
}

Picture LoadSkinPicture(int id) { return LoadSkinPicture(id, 1); }

Picture LoadSkinPicture(int id, int scale) {
  Picture picture;
  wxImage image = LoadImage(id, scale);
  if (!image.IsOk()) return picture;
  // A masked image without alpha gets an alpha channel, so its masked pixels blend like
  // transparent ones.
  if (image.HasMask() && !image.HasAlpha()) image.InitAlpha();
  picture.width = image.GetWidth();
  picture.height = image.GetHeight();
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  const unsigned char* rgb = image.GetData();
  const unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
  const Colour bg = skin::kViewBackground;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    unsigned r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    // Partly transparent pixels blend over the background channel by channel. For example, red 200
    // at alpha 128 over background red 100 gives (200*128 + 100*127)/255 = 150.
    if (alpha && alpha[i] != 255) {
      const unsigned a = alpha[i];
      r = (r * a + ((bg >> 16) & 0xFF) * (255 - a)) / 255;
      g = (g * a + ((bg >> 8) & 0xFF) * (255 - a)) / 255;
      b = (b * a + (bg & 0xFF) * (255 - a)) / 255;
    }
    picture.pixels[i] = RGB(r, g, b);
  }
  return picture;
}

wxBitmap LoadSkinBitmap(int id) {
  wxImage image = LoadImage(id);
  return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxCursor LoadSkinCursor(int id) {
  wxImage image = LoadImage(id);
  // A missing picture falls back to the standard arrow; an id with no cursor entry gets no hot
  // spot set here.
  if (!image.IsOk()) return wxCursor(wxCURSOR_ARROW);
  if (auto entry = skin::FindCursor(id)) {
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, entry->hotX);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, entry->hotY);
  }
  return wxCursor(image);
}

}  // namespace vexalo::app

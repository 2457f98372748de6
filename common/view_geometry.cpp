/*
 * Keeps one view geometry behind a mutex: Load returns a copy, and Store replaces it and sets the
 * generation to one past the stored one, ignoring the caller's generation.
 */
#include "common/view_geometry.h"

#include <cmath>
#include <mutex>

namespace vexalo {

namespace {
std::mutex g_lock;
ViewGeometry g_geometry;
}  // namespace

ViewGeometry LoadViewGeometry() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_geometry;
}

void StoreViewGeometry(const ViewGeometry& geometry) {
  std::lock_guard<std::mutex> hold(g_lock);
  const unsigned generation = g_geometry.generation + 1;
  g_geometry = geometry;
  g_geometry.generation = generation;
}

int ScaledBy(double scale, int layoutPixels) { return static_cast<int>(std::lround(layoutPixels * scale)); }

}  // namespace vexalo

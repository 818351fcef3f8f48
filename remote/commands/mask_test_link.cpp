/*
 * Answers the mask-test commands from the mask held in the settings, through one contract object
 * that MaskTestNeighbours() reads and InstallMaskTestNeighbours() fills with another
 * implementation, which it takes over.
 */
#include "remote/commands/mask_test_link.h"

#include "core/contract.h"
#include "core/number_format.h"
#include "settings/mask_polygons.h"

namespace {
cContract<cMaskTestNeighbours> g_maskTestLinkNeighbours;
constexpr int32_t kPolygonInUse = 1;
}  // namespace

// The leading :: picks the global function; without it the member would call itself without end.
bool cMaskTestNeighbours::IsMaskLoaded() { return ::IsMaskLoaded(); }
std::string cMaskTestNeighbours::MaskTitle() { return GetMaskName(); }
void cMaskTestNeighbours::SetMaskTitle(const std::string& title) { SetMaskName(title.c_str()); }

int32_t cMaskTestNeighbours::RegionCount() {
  int32_t count = 0;
  for (int32_t n = 0; n < kMaskPolygonSlots; ++n)
    if (const sMaskPolygon* p = GetMaskPolygon(n); p && p->state == kPolygonInUse) ++count;
  return count;
}

std::string cMaskTestNeighbours::QueryMaskCounter(int32_t) { return kUnavailableText; }

cMaskTestNeighbours& MaskTestNeighbours() { return g_maskTestLinkNeighbours.Get(); }
void InstallMaskTestNeighbours(std::unique_ptr<cMaskTestNeighbours> impl) {
  g_maskTestLinkNeighbours.Install(std::move(impl));
}

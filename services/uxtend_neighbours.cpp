/*
 * Gives access to one process-wide neighbours object that can be replaced at run time, and
 * supplies the default item text, looked up by position rather than by command id.
 */
#include "services/uxtend_neighbours.h"

#include "core/contract.h"
#include "platform/ui/menu.h"

namespace uxtend_neighbours {
cContract<cUxtendNeighbours> g_uxtendNeighbours;
}  // namespace uxtend_neighbours

std::string cUxtendNeighbours::ItemText(HMENU menu, int position) {
  return ui::GetMenuStringText(menu, static_cast<UINT>(position), MF_BYPOSITION);
}

cUxtendNeighbours& UxtendNeighbours() { return uxtend_neighbours::g_uxtendNeighbours.Get(); }

void InstallUxtendNeighbours(std::unique_ptr<cUxtendNeighbours> impl) {
  uxtend_neighbours::g_uxtendNeighbours.Install(std::move(impl));
}

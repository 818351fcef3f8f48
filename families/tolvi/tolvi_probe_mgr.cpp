/*
 * Builds the board's probe chain through the Velmar builder and remembers the manager it made. The
 * pointer kept here does not own the manager: the factory callback returns ownership to the
 * builder, and deletion goes through the Velmar side before the pointer is cleared.
 */
#include "families/tolvi/tolvi_probe_mgr.h"

#include <memory>

#include "families/velmar/velmar_probe_mgr.h"

namespace Tolvi {

namespace tolvi_probe_mgr {
cProbeManager* g_manager = nullptr;
}  // namespace tolvi_probe_mgr

void CreateTolviProbeManager(volatile uint8_t* window, std::function<void(bool)> enableEvents) {
  tolvi_probe_mgr::g_manager = nullptr;
  Velmar::CreateBoardProbeChain(
      window, std::move(enableEvents), std::make_unique<cProbeTolviLumetrumHwIF>(),
      [](cProbeInterfaceIF* chip, cProbeHwIF* hw, cProbeFileIF* files, cProbeI2CBus* bus) {
        auto manager = std::make_unique<cTolviProbeManager>(chip, hw, files, bus);
        // Taken before the move below, which leaves the local unique_ptr empty.
        tolvi_probe_mgr::g_manager = manager.get();
        return std::unique_ptr<cProbeManager>(std::move(manager));
      });
}

void DeleteTolviProbeManager() {
  if (!tolvi_probe_mgr::g_manager) return;
  Velmar::DeleteVelmarProbeManager();
  tolvi_probe_mgr::g_manager = nullptr;
}

cProbeManager* TolviProbeManager() { return tolvi_probe_mgr::g_manager; }

}  // namespace Tolvi

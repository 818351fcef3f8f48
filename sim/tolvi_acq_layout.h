// The Tolvi acquisition board as the simulated bus offers it: the acquisition-board driver built
// for it (the TolviAcq driver stands outside this system; the Velmacq build serves in its place,
// under the TolviAcq interface class, with the Velmar board's interrupt, timer and front-panel
// registers, which the Tolvi board shares; its board event is gated by the causes' own enables,
// so the driver never clears an enable bit for it), and the board's id.
#pragma once
#include <cstdint>

#include "drivers/kandor/kandor_device.h"
#include "drivers/velmacq/board_layout.h"

namespace sim {

inline constexpr velmacq::sBoardLayout kTolviAcqLayout = {
    "TolviAcq",
    "TolviAcq",
    kandor::kTolviAcqGuid,
    "PCI\\VEN_1C6E&DEV_0A19",
    velmacq::kVelmacqLayout.wideRegisters,
    velmacq::kVelmacqLayout.regEnable,
    velmacq::kVelmacqLayout.regStatus,
    velmacq::kVelmacqLayout.regPanelOut,
    velmacq::kVelmacqLayout.regPanelIn,
    velmacq::kVelmacqLayout.regTimerValue,
    velmacq::kVelmacqLayout.regTimerLatch,
    velmacq::kVelmacqLayout.timerLatchBefore,
    velmacq::kVelmacqLayout.timerLatchAfter,
    true};

// The Tolvi model and its board's id.
constexpr int32_t kTolviModel = 25;
constexpr int32_t kTolviBoardIdWord = 27;

}  // namespace sim

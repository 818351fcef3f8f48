/*
 * Answers reads of the interpolator's counts from one of two sources: the timing of the last
 * completed record, or a synthetic reading drawn when the switches start a capture. The capture is
 * stamped with the number of records completed so far, and Read compares that stamp with the
 * current number, so the next finished record displaces the reading without an explicit reset.
 */
#include "sim/timebase_interp.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/os/clock.h"
#include "sim/acquisition_board.h"
#include "sim/sim_random.h"

namespace sim {

std::shared_ptr<cTimebaseInterp> cTimebaseInterp::AddTo(cAcquisitionBoard& board,
                                                        cSimAcquisition& acq,
                                                        int32_t bestHesitation,
                                                        SwitchWatch watch) {
  auto interp = std::make_shared<cTimebaseInterp>(acq, bestHesitation, std::move(watch));
  if (!board.AddHandler(kRegHesitation, kRegCoarse, interp) ||
      !board.AddHandler(kRegLatches, kRegLatches, interp))
    return nullptr;
  return interp;
}

void cTimebaseInterp::SetCountsStuck(bool stuck) {
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  stuck_ = stuck;
}

// The caller holds the acquisition's mutex. While stuck, captures_ does not advance, so the normal
// sequence later resumes where it stopped.
void cTimebaseInterp::Capture(uint32_t hesitation) {
  // Stuck counts read as a capture of the first key would, every time.
  const uint64_t key = stuck_ ? Mix(1) : Mix(++captures_);
  const int32_t distance =
      std::abs(static_cast<int32_t>(hesitation & 0xFF) - bestHesitation_);
  const int32_t spread = static_cast<int32_t>((key >> 8) % (2 * kSpread + 1)) - kSpread;
  // With best code 108, code 118 is at distance 10: the mean is -2000 + 400 = -1600 and the counts
  // run from -2200 to -1000.
  const int32_t count = kBestMean + kCountsPerCode * distance + spread;
  reading_.boardCoarse = static_cast<uint8_t>(key & 7);
  reading_.fine = static_cast<int16_t>(
      std::clamp(count, -sTriggerTiming::kFineLimit - 1, sTriggerTiming::kFineLimit));
  captured_ = true;
  captureRecord_ = acq_.Completed();
  busyUntilNs_ = plat::clock::NowNs() + kBusyNs;
}

uint32_t cTimebaseInterp::Read(uint32_t offset, uint32_t stored, cBoardAccess&) {
  if (offset != kRegFine && offset != kRegCoarse) return stored;
  std::lock_guard<std::mutex> hold(acq_.Mutex());
  const bool fromCapture = captured_ && acq_.Completed() == captureRecord_;
  // Stuck counts read the same for records as for captures.
  const sTriggerTiming& t = fromCapture || stuck_ ? reading_ : acq_.Timing();
  const bool busy = fromCapture && plat::clock::NowNs() < busyUntilNs_;
  // A count of 2 goes out as NOT 6 = 1; the reader's (NOT 1 + 7) mod 8 gives 5, the same as (2 +
  // 3) mod 8.
  if (tolviFormat_) {
    // The Velmar step (count + 3) mod 8 is the Tolvi step of the inverted count (count + 4).
    if (offset == kRegCoarse) return ~((t.boardCoarse + kVelmarToTolviStep) & kCoarseMask) & kCoarseMask;
    return t.FineWord() | (busy ? kTolviNotReady : 0u);
  }
  if (offset == kRegCoarse) return t.boardCoarse;
  return t.FineWord() | (busy ? kBusy : 0u);
}

void cTimebaseInterp::Write(uint32_t offset, uint32_t value, uint32_t old, cBoardAccess& board) {
  switch (offset) {
    case kRegFine:
    case kRegCoarse:
      board.SetWord(offset, old);  // read only
      break;
    case kRegHesitation: board.SetWord(offset, value & 0xFF); break;
    case kRegLatches:
      // Writing 0x20 and then 0x60 captures; a second 0x60 does not, as bit 6 must fall first. The
      // lock ends before the watch runs, so the watch may take this non-recursive mutex itself.
      if ((value & kHold) != 0 && (value & kStart) != 0 && (old & kStart) == 0) {
        std::lock_guard<std::mutex> hold(acq_.Mutex());
        Capture(board.Word(kRegHesitation));
      }
      if (watch_) watch_(value, old);
      break;
    default: break;
  }
}

}  // namespace sim

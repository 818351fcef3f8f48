#include "files/save_preparation.h"

#include <atomic>

#include "core/signal_set.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "signals/base_filter.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr int32_t kAcquisitionGroup = 2;
constexpr int32_t kProcessingLevel = 13;
constexpr int32_t kUpdateUpToGroup = 44;
constexpr uint32_t kModeBits = 0x1F;
constexpr int32_t kWholeRecordArgument = 1;
// The ranges of the part shown in window 1 or 2 (0 is the whole record).
constexpr int32_t kShownInWindow1 = 1, kShownInWindow2 = 2;
constexpr int32_t kKeptChangeContexts[] = {kContextWindow1, kContextWindow2, kContextIncoming1,
                                           kContextIncoming2};

std::atomic<bool> g_modeForced[kSignalCount] = {};

bool ShowsWholeRecord(const cScopeSignal& s) {
  const cWindowSig* ws = s.GetWindowSig(0);
  if (ws == nullptr || ws->ShownPointCount() <= 0) return false;
  return ws->FirstShown() == 0 && ws->FirstShown() + ws->ShownPointCount() - 1 == s.GetLastIndex(kContextCurrent);
}

}  // namespace

int32_t ProcessingLevelForModeBits(uint32_t bits) {
  if (bits & 16u) return 6;
  if (bits & 8u) return 5;
  if (bits & 4u) return 4;
  if (bits & 2u) return 3;
  if (bits & 1u) return 2;
  return 0;
}

bool IsSaveModeForced(int32_t id) { return id >= 0 && id < kSignalCount && g_modeForced[id].load(); }

cSavePreparation::cSavePreparation(const cScopeSignal& s, int32_t range) {
  if (range == kShownInWindow1 || range == kShownInWindow2) {
    // The shown part is read from the window's state, which only the display keeps current: a
    // signal that is not drawn (a memory just stored, say) would still show its earlier part.
    if (cWindowSig* ws = s.GetWindowSig(range - kShownInWindow1)) ws->UpdateX();
    return;
  }
  const uint32_t bits = s.GetFilterFlags(kContextCurrent) & kModeBits;
  if (bits == 0 || ShowsWholeRecord(s)) return;
  const sControl* level = FindControl(kAcquisitionGroup, kProcessingLevel);
  if (level == nullptr || s.GetId() < 0 || s.GetId() >= kSignalCount) return;
  id_ = s.GetId();
  savedLevel_ = GetOneOfNValue(level);
  savedForced_ = g_modeForced[id_].exchange(true);
  active_ = true;
  horizontalChanges_ = s.GetHorizontalChangeBits(kContextCurrent);
  verticalChanges_ = s.GetVerticalChangeBits(kContextCurrent);
  for (int32_t id = 0; id < kSignalCount; ++id)
    if (const cScopeSignal* other = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr) {
      for (int32_t k = 0; k < kKeptContexts; ++k)
        keptChanges_[id][k] = other->GetHorizontalChangeBits(kKeptChangeContexts[k]);
      incomingVertical_[id] = other->GetVerticalChangeBits(kContextIncomingCurrent);
    }
  SetOneOfNById(kAcquisitionGroup, kProcessingLevel, ProcessingLevelForModeBits(bits));
  UpdateControls(0, kUpdateUpToGroup);
  Refilter(kWholeRecordArgument);
}

// The level's change leaves the record to be filtered again: it is, at once, so that what the
// save reads is the record of that mode (and not its old geometry over the raw samples). The
// change is the save's own: the signals keep the change bits they had, in the windows and the incoming word too (a change
// left pending would make the next query take a fresh record).
void cSavePreparation::Refilter(int32_t argument) {
  cScopeSignal* own = g_pSignalMgr ? g_pSignalMgr->Signal(id_) : nullptr;
  cBaseFilter* filter = own ? own->GetFilter() : nullptr;
  if (!filter) return;
  if (argument == kWholeRecordArgument) savedArgument_ = own->GetFilterArgument();
  own->SetFilterArgument(argument);
  filter->Apply(argument);
  own->SetHorizontalChangeBits(horizontalChanges_, kContextCurrent);
  own->SetVerticalChangeBits(verticalChanges_, kContextCurrent);
  for (int32_t id = 0; id < kSignalCount; ++id)
    if (cScopeSignal* other = g_pSignalMgr->Signal(id)) {
      for (int32_t k = 0; k < kKeptContexts; ++k)
        other->SetHorizontalChangeBits(keptChanges_[id][k], kKeptChangeContexts[k]);
      other->SetVerticalChangeBits(incomingVertical_[id], kContextIncomingCurrent);
    }
}

cSavePreparation::~cSavePreparation() {
  if (!active_) return;
  SetOneOfNById(kAcquisitionGroup, kProcessingLevel, savedLevel_);
  g_modeForced[id_].store(savedForced_);
  UpdateControls(0, kUpdateUpToGroup);
  Refilter(savedArgument_);
}

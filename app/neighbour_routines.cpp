/*
 * Keeps the decay settings in separate atomics, so each can be stored or read without a lock, but
 * two of them do not change as one unit. Dialog requests go through the dialog manager or through
 * an installed function that yields the timer, and do nothing while these are null. The three
 * keyword callbacks share one matcher and differ only in whether a match clears the second result
 * word.
 */
#include "app/neighbour_routines.h"

#include <cmath>

#include "gui/dlg_mgr.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "remote/lang/pxl_tables.h"

std::atomic<int32_t> g_DecayEnabled{0};
std::atomic<uint32_t> g_DecayIntervalMs{1000};
std::atomic<int32_t> g_DecayPercentage{25};

uint32_t SetDecayInterval(uint32_t intervalMs) {
  g_DecayIntervalMs.store(intervalMs);
  return intervalMs;
}

void SetDecayEnabled(int32_t enabled) { g_DecayEnabled.store(enabled); }

uint32_t DecayIntervalFromSeconds(float seconds) {
  const double ms = static_cast<double>(seconds) * 1000.0;
  // The negated test also catches NaN, which compares false with everything.
  if (!(ms > 0.0)) return 0;
  // Checked before the cast, since converting an out-of-range double is undefined; 0.25 s passes
  // as 250.
  if (ms >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(ms);  // toward zero
}

// ---- the "Adjusting" dialog

void cAutoCloseTimer::Set(int32_t seconds, int32_t mode) {
  seconds_ = seconds;
  mode_ = mode;
  if (!window_ || !ui::IsWindow(window_)) return;
  if (running_) {
    // When the kill fails, running_ stays true and the old timer keeps its interval.
    if (!ui::KillTimer(window_, kTimerId)) return;
    running_ = false;
  }
  if (seconds > 0) {
    // Widened before multiplying: 5000000 s gives 5000000000 ms, which is then capped at
    // UINT32_MAX.
    const uint64_t ms = static_cast<uint64_t>(seconds) * 1000u;
    running_ = ui::SetTimer(window_, kTimerId, ms > UINT32_MAX ? UINT32_MAX : static_cast<UINT>(ms), nullptr) != 0;
  }
}

int32_t CloseAdjustDialog() {
  if (!g_pDlgMgr) return 0;
  // Read before closing, as the result reports the state beforehand.
  const bool open = g_pDlgMgr->IsDialogOpen(kAdjustDialogId);
  g_pDlgMgr->CloseDialog(kAdjustDialogId, kAdjustDialogEndCode);
  return open ? 1 : 0;
}

void RestartAdjustDialogTimer(int32_t seconds) {
  cAutoCloseTimer* timer = g_pfnAdjustDialogTimer ? g_pfnAdjustDialogTimer() : nullptr;
  if (timer) timer->Set(seconds, kAutoCloseTimerMode);
}

void BindAdjustRows(sAdjustDlgRows* dialog) {
  if (!dialog) return;
  // The pointers refer into this same object, so a copied struct needs binding again.
  for (int32_t i = 0; i < kAdjustRowCount; ++i) dialog->table[i] = &dialog->rows[i];
}

// ---- keyword matching

namespace {

int16_t Match(const sEnumToken* token, sEnumMatchResult* result, const sEnumKeywordList* list, bool clearBoth) {
  // A missing list is reported ahead of a bad token.
  if (!list || !list->keywords || !list->values) return kMatchNoKeywordList;
  if (!token || token->count < 0 || (token->count > 0 && !token->chars)) return kMatchIllegalKeyword;
  for (int32_t i = 0; list->keywords[i]; ++i) {
    if (pxl_keyword_compare(token->chars, token->count, list->keywords[i]) != 0) continue;
    // A null result still gets the status; without a match the record is left untouched.
    if (result) {
      result->value = list->values[i];
      result->type = kMatchResultEnum;
      result->cleared = 0;
      if (clearBoth) result->cleared2 = 0;
    }
    return 0;
  }
  return kMatchIllegalKeyword;
}

}  // namespace

int16_t MatchEnumKeyword(const sEnumToken* token, int32_t, sEnumMatchResult* result, int32_t,
                         const sEnumKeywordList* list) {
  return Match(token, result, list, false);
}

int16_t MatchEnumKeyword2(const sEnumToken* token, int32_t, sEnumMatchResult* result, int32_t,
                          const sEnumKeywordList* list) {
  return Match(token, result, list, false);
}

int16_t MatchEnumKeyword3(const sEnumToken* token, int32_t, sEnumMatchResult* result, int32_t,
                          const sEnumKeywordList* list) {
  return Match(token, result, list, true);
}

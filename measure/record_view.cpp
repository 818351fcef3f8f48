#include "measure/record_view.h"

#include "measure/time_meas_support.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"

// The records the buffer manager keeps are known by the number of points they resolved to: a
// record fetched reduced before the switch (or in full before the way back) never answers a
// fetch after it.

int32_t UseFullRecord(int32_t signal, int32_t context, int32_t, sRecordView* saved) {
  cScopeSignal* s = MeasSignal(signal);
  if (s == nullptr || saved == nullptr) return 0;
  const sContext c{context};
  if (s->TestSignalFlags(kSignalFlagEveryPoint, c)) return 0;
  s->SetSignalFlagBits(kSignalFlagEveryPoint, c);
  *saved = sRecordView{signal, context, true};
  return 1;
}

void RestoreRecordView(int32_t signal, sRecordView* saved) {
  if (saved == nullptr || !saved->switched || saved->signal != signal) return;
  if (cScopeSignal* s = MeasSignal(signal))
    s->ClearSignalFlagBits(kSignalFlagEveryPoint, sContext{saved->context});
  *saved = sRecordView{};
}

cFullRecordScope::cFullRecordScope(int32_t signal) {
  const cScopeSignal* s = MeasSignal(signal);
  if (s != nullptr) UseFullRecord(signal, s->GetCurrentContext(), 0, &saved_);
}

cFullRecordScope::~cFullRecordScope() { RestoreRecordView(saved_.signal, &saved_); }

cKeptFullRecord::cKeptFullRecord(int32_t signal, sRecordView* kept) : signal_(signal), kept_(kept) {
  if (kept_ != nullptr) RestoreRecordView(kept_->signal, kept_);
}

cKeptFullRecord::~cKeptFullRecord() {
  const cScopeSignal* s = MeasSignal(signal_);
  if (kept_ != nullptr && s != nullptr) UseFullRecord(signal_, s->GetCurrentContext(), 0, kept_);
}

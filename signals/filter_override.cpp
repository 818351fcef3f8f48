/*
 * Holds a signal's filter in a chosen mode for as long as an object lives. The constructor saves
 * the mode, interpolation setting and argument, and the destructor puts them back through the same
 * Set, so the signal must outlive the object.
 */
#include "signals/filter_override.h"

#include "signals/base_filter.h"
#include "signals/scope_signal.h"
#include "signals/window_sig.h"

namespace {
constexpr int32_t kInterpolationMode = 6;
constexpr int32_t kWholeRecord = 1;
}  // namespace

cFilterOverride::cFilterOverride(cScopeSignal& signal, int32_t interp) : signal_(signal) {
  cBaseFilter* f = signal.GetFilter();
  mode_ = f->GetMode();
  interp_ = f->GetInterpSetting();
  argument_ = signal.GetFilterArgument();
  if (interp != 0)
    Set(kInterpolationMode, interp, kWholeRecord);
  else
    Set(0, 0, kWholeRecord);
}

cFilterOverride::~cFilterOverride() { Set(mode_, interp_, argument_); }

void cFilterOverride::Set(int32_t mode, int32_t interp, int32_t argument) {
  // These bits are read before the filter is touched and written back last, after the window
  // update, so that bits raised by the steps between do not remain.
  const uint32_t change = signal_.GetHorizontalChangeBits(kContextCurrent);
  const uint32_t display = signal_.GetVerticalChangeBits(kContextCurrent);
  const uint32_t incoming = signal_.GetHorizontalChangeBits(kContextIncoming1);
  cBaseFilter* f = signal_.GetFilter();
  f->SetMode(mode, interp);
  signal_.SetFilterArgument(argument);
  f->Apply(argument);
  if (cWindowSig* w = signal_.GetWindowSig(signal_.GetCurrentContext() == 1 ? 1 : 0)) w->Update();
  signal_.SetHorizontalChangeBits(change, kContextCurrent);
  signal_.SetVerticalChangeBits(display, kContextCurrent);
  signal_.SetHorizontalChangeBits(incoming, kContextIncoming1);
}

// Signals computed from other signals (memories, math functions, histogram, database, buses and
// the digital marker): a displayable signal with the derivation record that names its operator
// and sources.
#pragma once
#include <cstdint>

#include "signals/scope_signal.h"

// The derivation record (52 bytes): operator and sources, laid out by the math subsystem.
struct sDerivation {
  int32_t words[13] = {};
};
static_assert(sizeof(sDerivation) == 52);

class cDerivedSignal : public cScopeSignal {
 public:
  cDerivedSignal(int32_t id, int32_t index, int32_t category, const sSignalTemplate& st, const sAxisTemplate& h,
                 const sAxisTemplate& v, int32_t sharingMode, cBaseFilter* filter)
      : cScopeSignal(id, index, category, st, h, v, sharingMode, filter) {
    derivation_.words[11] = 0;
  }
  ~cDerivedSignal() override = 0;

  void SetDerivation(const sDerivation& d) { derivation_ = d; }
  const sDerivation& GetDerivation() const { return derivation_; }

 private:
  sDerivation derivation_;
};

inline cDerivedSignal::~cDerivedSignal() = default;

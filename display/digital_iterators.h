// Digital display iterators: they walk the visible part of a digital record (one 16-bit word a
// point, one bit a logic line of the pod) and hand out, per point, its column, the value of the
// signal's bits and, where the data carry one, a glitch word. At the window's edges they give the
// value that lies just outside the window. Channels use their one bit, buses their bit mask (a
// clocked bus every bit: its state iterator picks the bus bits itself).
#pragma once
#include <cstdint>

#include "display/display_iterators.h"
#include "signals/screen_rect.h"

class cBusSignal;

struct sDigitalPoint {
  int32_t x = 0;
  int32_t value = 0;   // the point's word AND the bit mask
  int32_t glitch = 0;  // the glitch word AND the bit mask (0 where the data carry none)
};

// The bit mask of a digital signal: a channel's bit, a bus's mask (0xFFFF for a clocked bus).
int32_t DigitalBitMask(cScopeSignal* signal);
// The bus of a bus signal (null for any other signal).
cBusSignal* AsBus(cScopeSignal* signal);
// The level of an analog-valued word of a clock-recovery record at words[index * stride]: words
// equal to noData are stepped back over; positive gives 1, negative 0; a zero word takes the
// inverted level of the nearest earlier non-zero word, inverted once more for every further zero
// word between them (0 when there is none).
int32_t ClockRecoveryLevel(const int16_t* words, int32_t index, int32_t stride, int16_t noData);

class cDigitalDisplayIterator : public cDisplayIterator {
 public:
  using cDisplayIterator::cDisplayIterator;
  virtual const sDigitalPoint* Next() = 0;
  virtual const sDigitalPoint* LeftEdge() = 0;
  virtual const sDigitalPoint* RightEdge() = 0;
  // Recomputes the bit mask and the signal's screen rectangle.
  virtual void Seek();
  virtual int32_t MaskValue(const uint16_t* word) { return *word & mask_; }
  int32_t Mask() const { return mask_; }
  const sScreenRect& Rect() const { return rect_; }

 protected:
  // The first index the walk fetches: a clocked bus starts one before the window (to see the
  // clock's level there), every other signal at the window's first sample.
  int32_t StartIndex() const;
  // The edge records of the implicit and glitch iterators: the two samples around the edge fetched
  // with the edge count codes, the value taken from the first (left) or second (right) of them.
  const sDigitalPoint* ImplicitEdge(bool left, bool glitch);

  const uint16_t* cursor_ = nullptr;
  int32_t count_ = 0;
  sDigitalPoint point_;
  sDigitalPoint left_;
  sDigitalPoint right_;
  int32_t mask_ = 0;
  cBusSignal* bus_ = nullptr;
  sScreenRect rect_;
};

// The words of the window through the digital word fetch; no stepper of its own.
class cNormalDigitalDisplayIterator : public cDigitalDisplayIterator {
 public:
  using cDigitalDisplayIterator::cDigitalDisplayIterator;
  void Seek() override;
};

// Implicitly sampled words: the 21-bit fixed-point column stepper.
class cImplDigitalDisplayIterator final : public cNormalDigitalDisplayIterator {
 public:
  using cNormalDigitalDisplayIterator::cNormalDigitalDisplayIterator;
  void Seek() override;
  const sDigitalPoint* Next() override;
  const sDigitalPoint* LeftEdge() override { return ImplicitEdge(true, false); }
  const sDigitalPoint* RightEdge() override { return ImplicitEdge(false, false); }

 private:
  int32_t step_ = 0;
  uint32_t position_ = 0;
};

// Explicitly sampled words: each sample's own offset places it; samples without offset are
// skipped, and the edges look past them.
class cExplDigitalDisplayIterator : public cNormalDigitalDisplayIterator {
 public:
  using cNormalDigitalDisplayIterator::cNormalDigitalDisplayIterator;
  void Seek() override;
  const sDigitalPoint* Next() override;
  const sDigitalPoint* LeftEdge() override;
  const sDigitalPoint* RightEdge() override;

 protected:
  // Words per sample of the record.
  virtual int32_t Stride() const { return 1; }
  // The value of the raw word at index i of the record.
  virtual int32_t RawValue(const int16_t* raw, int32_t i) {
    return static_cast<uint16_t>(raw[i]) & mask_;
  }
  const sDigitalPoint* ExplicitEdge(bool left);

  const uint16_t* offsets_ = nullptr;
  const uint16_t* offsetsEnd_ = nullptr;
  const uint16_t* wordsStart_ = nullptr;
  double base_ = 0.0;
  double step_ = 0.0;
};

// A clock-recovery record (an analog-valued record shown as a digital trace): two words a sample,
// the level taken from the sign of the first.
class cExplClockRecoveryDisplayIterator final : public cExplDigitalDisplayIterator {
 public:
  using cExplDigitalDisplayIterator::cExplDigitalDisplayIterator;
  int32_t MaskValue(const uint16_t* word) override;

 protected:
  int32_t Stride() const override { return 2; }
  int32_t RawValue(const int16_t* raw, int32_t i) override;

 private:
  int16_t NoData() const;
};

// Glitch data: a value word and a glitch word per point.
class cGlitchDigitalDisplayIterator final : public cDigitalDisplayIterator {
 public:
  using cDigitalDisplayIterator::cDigitalDisplayIterator;
  void Seek() override;
  const sDigitalPoint* Next() override;
  const sDigitalPoint* LeftEdge() override { return ImplicitEdge(true, true); }
  const sDigitalPoint* RightEdge() override { return ImplicitEdge(false, true); }

 private:
  int32_t step_ = 0;
  uint32_t position_ = 0;
};

// A clocked bus: one record per selected clock edge of the bus's own iterator. Made on the stack
// by the bus strategies.
class cStateDigitalDisplayIterator final : public cDigitalDisplayIterator {
 public:
  cStateDigitalDisplayIterator(cScopeSignal* signal, cDigitalDisplayIterator* inner);
  void Seek() override;
  const sDigitalPoint* Next() override;
  const sDigitalPoint* LeftEdge() override;
  const sDigitalPoint* RightEdge() override;

 private:
  // Whether `record` is a selected clock edge after `previous`.
  bool IsEdge(int32_t previousValue, int32_t value, int32_t glitch) const;
  // The first (or last) selected clock edge of the raw words first..last; null when none.
  const sDigitalPoint* SearchEdge(int32_t first, int32_t last, bool backwards, sDigitalPoint* out);
  void SetEdgeFlags();

  cDigitalDisplayIterator* inner_;
  int32_t busMask_ = 0;
  int32_t clockBit_ = 0;
  int32_t rising_ = 0;
  int32_t falling_ = 0;
  bool exhausted_ = true;
  sDigitalPoint previous_;
};

/*
 * Samples the digital signal and the analog channels at one marker time and reduces each row to a
 * state word of value, changing and valid bits. ComputeBinaryReadout builds the rows in order, has
 * each one formatted into g_BinaryReadoutTexts, and posts the lines only when the whole table is
 * filled. The lines are pointers into that shared table, so the next run overwrites what they
 * show. Marker times, row members and thresholds come from the replaceable neighbours object,
 * which also receives the lines.
 */
#include "measure/binary_readout.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/contract.h"
#include "core/signal_set.h"
#include "measure/digital_marker_iter.h"
#include "measure/meas_instances.h"
#include "measure/meas_iterators.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

char g_BinaryReadoutTexts[kReadoutRows][kReadoutTextEntrySize] = {};

namespace {

constexpr int32_t kTypeMarkerX2 = 165;
constexpr int32_t kStatusNoDigitalData = 1;
constexpr int32_t kStatusRowFailed = 4;
constexpr int32_t kHighestBusBit = 16;
constexpr int32_t kTwoChannelModel = 2;
constexpr int32_t kDigitalWordBits = 16;

cContract<cBinaryReadoutNeighbours> g_binaryReadoutNeighbours;

void CopyText(char* to, const std::string& text) {
  // One character of the half-entry is kept for the terminator, so a text of 45 characters loses
  // its last 6 and never runs into the other half.
  const size_t n = std::min(text.size(), static_cast<size_t>(kReadoutHalfEntry - 1));
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

cScopeSignal* SignalOf(int32_t id) {
  return g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(id) : nullptr;
}

bool HasData(const cScopeSignal* s) {
  return s != nullptr && s->GetAcquiredDataCount() > 0 && s->GetLastIndex(kContextCurrent) >= 0;
}

// One row's state word and status.
struct sRow {
  uint32_t value = 0, changing = 0, valid = 0;
  int32_t bits = 0;
  int32_t status = 0;
};

// The analog row: bit (highest - channel) is 1 when the channel's sample at the time lies above
// its threshold code.
sRow AnalogRow(const sReadoutSources& src, uint32_t members, double time) {
  sRow row;
  const int32_t highest = src.analogChannels == kTwoChannelModel ? 1 : kAnalogChannelCount - 1;
  // A row without members shows the empty texts.
  row.bits = members != 0 ? highest + 1 : 0;
  row.valid = members;
  if (members == 0) row.status = kStatusRowFailed;
  for (int32_t ch = highest; ch >= kFirstAnalogChannel; --ch) {
    // The highest channel takes bit 0: with highest 1, channel 1 is bit 0 and channel 0 is bit 1.
    // The member mask is tested with the same bit, so it must use this reversed order too.
    const uint32_t bit = 1u << (highest - ch);
    if ((members & bit) == 0) continue;
    cScopeSignal* s = SignalOf(ch);
    const double inc = s != nullptr ? s->GetVerticalIncrement(kContextCurrent) : 0.0;
    if (s == nullptr || !std::isfinite(inc) || inc == 0.0) {
      // The remaining channels are still read, so one bad channel fails the row's status but
      // leaves the other bits usable.
      row.status = kStatusRowFailed;
      continue;
    }
    cDigitalMarkerIter at(s, nullptr, time, MeasCodesOf(s).noValue);
    if (!at.ReadWordAtMarker()) {
      row.status = kStatusRowFailed;
      continue;
    }
    // The threshold is compared as a code, not in volts: 1.2 V with an offset of 0.2 V and an
    // increment of 0.01 gives 100.5, cut to 100, so the sample's code must be at least 101 to read
    // as 1.
    const double threshold =
        (BinaryReadoutNeighbours().LogicThreshold(ch) - s->GetVerticalOffset(kContextCurrent)) /
            inc + 0.5;
    if (static_cast<int16_t>(at.word1) > std::trunc(threshold)) row.value |= bit;
  }
  return row;
}

}  // namespace

cBinaryReadoutNeighbours& BinaryReadoutNeighbours() { return g_binaryReadoutNeighbours.Get(); }

void InstallBinaryReadoutNeighbours(std::unique_ptr<cBinaryReadoutNeighbours> impl) {
  g_binaryReadoutNeighbours.Install(std::move(impl));
}

void StoreBinaryReadoutTexts(uint32_t validMask, int32_t group, int32_t bitCount,
                             uint32_t valueBits, uint32_t changingBits) {
  if (group < 0 || group >= kReadoutRows) return;
  char* entry = g_BinaryReadoutTexts[group];
  CopyText(entry + kReadoutHalfEntry,
           FormatBinaryReadout(bitCount, validMask, valueBits, changingBits));
  CopyText(entry, FormatHexReadout(valueBits, changingBits, validMask, bitCount));
}

const char* BinaryReadoutLine(int32_t line) {
  if (line < 0 || line >= kReadoutLines) return "";
  return g_BinaryReadoutTexts[line / 2] + (line % 2) * kReadoutHalfEntry;
}

uint32_t BusBitsOfWord(uint32_t word, uint32_t mask) {
  uint32_t out = 0;
  // Bits outside the mask leave no gap: mask 10110 and word 10010 (binary) take bits 4, 2 and 1 as
  // 1, 0, 1 and return 5.
  for (int32_t b = kHighestBusBit; b >= 0; --b)
    if ((mask >> b) & 1u) out = (out << 1) | ((word >> b) & 1u);
  return out;
}

int32_t ComputeBinaryReadout(sMeasInstance* in, int32_t* status, double* value, uint32_t) {
  cBinaryReadoutNeighbours& n = BinaryReadoutNeighbours();
  const int32_t type = in != nullptr ? in->type : 0;
  const double time = n.MarkerTime(type == kTypeMarkerX2 ? 1 : 0);
  *value = time;
  cScopeSignal* marker = SignalOf(kDigitalMarkerSignal);
  // Leaving here skips the analog row as well, and the table keeps the texts of the previous run.
  if (!HasData(marker)) {
    *status = kStatusNoDigitalData;
    return 0;
  }
  const sReadoutSources src = n.Sources();
  cDigitalMarkerIter at(marker, nullptr, time, 0);
  const bool word = at.ReadWordAtMarker();
  sRow rows[kReadoutRows];
  bool anyMember = false;
  for (int32_t r = 0; r < kReadoutRows; ++r) {
    const uint32_t members = SourceMemberMask(src, r);
    anyMember = anyMember || members != 0;
    sRow& row = rows[r];
    if (r == kReadoutRowAnalog) {
      row = AnalogRow(src, members, time);
    } else if (r == kReadoutRowDigital) {
      row.bits = members != 0 ? kDigitalWordBits : 0;
      row.valid = members & LowBitMask(kDigitalWordBits);
      row.value = at.word1 & row.valid;
      row.changing = at.word2 & row.valid;
      row.status = members == 0 || !word ? kStatusRowFailed : 0;
    } else {
      const uint32_t mask = src.busChannelMask[r - kReadoutRowBus1];
      row.bits = members != 0 ? CountSetBits(mask & LowBitMask(kHighestBusBit + 1)) : 0;
      // The bus bits are packed together, so the valid bits are the lowest ones and not the
      // channel mask itself.
      row.valid = LowBitMask(row.bits);
      row.value = BusBitsOfWord(at.word1, mask);
      row.changing = BusBitsOfWord(at.word2, mask);
      row.status = members == 0 || !word ? kStatusRowFailed : 0;
    }
    // Failed rows are stored too, so no row keeps a text from an earlier marker position.
    StoreBinaryReadoutTexts(row.valid, r, row.bits, row.value, row.changing);
  }
  *status = rows[kReadoutRows - 1].status >= kStatusRowFailed ? (anyMember ? 0 : 1) : 0;
  const char* lines[kReadoutLines];
  for (int32_t l = 0; l < kReadoutLines; ++l) lines[l] = BinaryReadoutLine(l);
  n.PostLines(type, lines);
  return 0;
}

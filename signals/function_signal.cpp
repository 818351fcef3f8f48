/*
 * Gives the math result signals their copy, source gathering and set-up steps. A copy runs the
 * base class first, then corrects the flags and window origins, and for a versus record fills the
 * main record itself. Operator sources are stored one slot at a time, with samples of short
 * records owned by the slot. The histogram's constructor sets its formats and steps, and its
 * buffer manager comes with a separate call.
 */
#include "signals/function_signal.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "signals/acquisition_neighbours.h"
#include "signals/data_format.h"
#include "signals/signal_buffer_mgr.h"

namespace {

constexpr uint32_t kFlagRunLimited = 0x20;
constexpr uint32_t kFlagCopyCleared = 0x800;
constexpr int32_t kVersusKind = 4;
constexpr int32_t kWideSampleFormat = kFmtFirstAndChanged;  // 4 bytes a point; others 2
constexpr int32_t kSourceDataType = 3;

}  // namespace

void cFuncBaseSignal::CopyData(cScopeSignal& source, int32_t maximum) {
  // Read before the base copy, which may replace the flags; the bit is then put back as it was
  // here, whatever the source had.
  const uint32_t kept = GetSignalFlags(kContextCurrent) & kFlagRunLimited;
  cScopeSignal::CopyData(source, maximum);
  SetSignalFlags((GetSignalFlags(kContextCurrent) & ~(kFlagCopyCleared | kFlagRunLimited)) | kept,
                 kContextCurrent);
  const int32_t first = source.FirstPoint(source);
  const double interval = source.GetSampleInterval(kContextCurrent);
  const double origin = source.GetSampleOrigin(kContextCurrent);
  for (int32_t w : {kContextWindow1, kContextWindow2}) {
    SetPadCount(0, w);
    // With first = 100, an interval of 2 ns and an origin of -500 ns, both windows start at -300
    // ns.
    SetSampleOrigin(first * interval + origin, w);
  }
  if (GetKind(kContextCurrent) != kVersusKind) return;
  int32_t n = source.PointCount(source);
  // A maximum of 0 means no limit.
  if (maximum != 0 && maximum < n) n = maximum;
  cSignalBufferMgr* to = GetBufferMgr();
  const cSignalBufferMgr* from = source.GetBufferMgr();
  const sDataFormat* format = GetHorizontalDataFormat(kContextCurrent);
  const int32_t width = SampleBytes(format);
  uint8_t* dst = to ? to->GetTypedBuffer(kMainRecord) : nullptr;
  if (dst == nullptr || n <= 0) return;
  // The capacity is in bytes and the counts are in points: 1000 bytes at width 2 give room for
  // 500.
  const int64_t room = to->GetTypedCapacity(kMainRecord) / width;
  if (source.GetAcquiredDataCount() != 0) {
    const uint8_t* src = from ? from->GetTypedBuffer(kMainRecord) : nullptr;
    if (src == nullptr || first < 0) return;
    // Points left in the source from the first shown one: 1000 bytes at width 2 with first = 450
    // leave 50. It turns negative when first lies past the buffer, and the test on count then
    // skips the move.
    const int64_t have = from->GetTypedCapacity(kMainRecord) / width - first;
    const int64_t count = std::min<int64_t>({n, room, have});
    if (count > 0)
      std::memmove(dst, src + static_cast<size_t>(first) * width,
                   static_cast<size_t>(count) * width);
    return;
  }
  // A source without acquired data gives n no-data codes, cut to the room in this record.
  const int32_t code = NoDataCode(format);
  const int64_t count = std::min<int64_t>(n, room);
  for (int64_t i = 0; i < count; ++i) {
    uint8_t* at = dst + static_cast<size_t>(i) * width;
    if (width == 1) {
      *at = static_cast<uint8_t>(code);
    } else if (width == 2) {
      const int16_t v = static_cast<int16_t>(code);
      std::memcpy(at, &v, 2);
    } else {
      std::memcpy(at, &code, 4);
    }
  }
}

void cFunctionSignal::StoreSourceDescriptor(const sSignalDataDesc* desc, int32_t slot,
                                            void* buffer) {
  if (desc == nullptr || slot < 0 || slot >= kSourceSlotCount) return;
  sSourceSlot& s = slots_[slot];
  s.desc = *desc;
  if (desc->count > 0 && desc->data != nullptr &&
      desc->count <= AcquisitionNeighbours().FixedDigitalDepth()) {
    const size_t bytes = static_cast<size_t>(desc->count) *
                         (desc->format == kWideSampleFormat ? sizeof(uint32_t) : sizeof(uint16_t));
    s.samples.assign(static_cast<const uint8_t*>(desc->data),
                     static_cast<const uint8_t*>(desc->data) + bytes);
    // Taken after the assign, which can move the vector's storage; the pointer holds until this
    // slot is filled again.
    s.desc.data = s.samples.data();
    // From here the count is in bytes: 100 points become 400 in the wide format and 200 in others.
    s.desc.count = static_cast<int32_t>(bytes);
  }
  if (cSignalBufferMgr* manager = GetBufferMgr()) {
    manager->SetOwner(this);
    manager->SetTypedBuffer(static_cast<uint8_t*>(buffer), s.desc.count, kSourceDataType);
  }
}

namespace {
// The histogram's class code, shared with the colour-grade database.
constexpr int32_t kHistogramClass = 5;
// The vertical step of a bin record, and the contexts it is set in.
constexpr double kHistogramVerticalStep = 0.000625;
constexpr int32_t kLastStepContext = kContextVersus;
// The redraw bit of the display change bits.
constexpr uint32_t kHistogramRedrawBit = 0x80;
}  // namespace

cHistogramSignal::cHistogramSignal(int32_t id, int32_t index, const sSignalTemplate& st,
                                   const sAxisTemplate& h, const sAxisTemplate& v, cBaseFilter* filter)
    : cFuncBaseSignal(id, index, kHistogramClass, st, h, v, 1, filter) {
  // One record from the start, so that the count axis scales before the first update.
  SetAcquiredDataCount(1);
  SetLabel(("m" + std::to_string(index + 1)).c_str(), kContextWindow1);
  const sDataFormat* bins = FormatDescriptorForType(kFormatSigned32);
  SetDataFormat(bins, kContextCurrent);
  SetDataFormat(bins, kContextIncomingCurrent);
  // The loop steps through the context numbers from window 1 up to and including versus; the
  // incoming context is set on its own below.
  for (int32_t c = kContextWindow1; c <= kLastStepContext; ++c)
    SetVerticalIncrement(kHistogramVerticalStep, c);
  SetVerticalIncrement(kHistogramVerticalStep, kContextIncomingCurrent);
  SetVerticalChangeBitsOr(kHistogramRedrawBit, kContextCurrent);
  SetVerticalChangeBitsOr(kHistogramRedrawBit, kContextIncomingCurrent);
}

void cHistogramSignal::CreateBufferMgr(const cBaseSigMemInstaller* installer) {
  AdoptNewBufferMgr(new cDataOnlySignalBufferMgr(this, installer));
  CreateWindowSigs();
  EnsureDisplay();
}

/*
 * Walks lists of edge times in time order, samples the data at each clock edge through a callback
 * and marks where frames begin and end. The extractors share one helper for storing a bit and
 * compare the list size before and after it, because a skipped bit must leave the pending first
 * mark for the next one. A last mark is written backwards, onto the newest stored bit, once the
 * end of the frame is known. A failing sample empties the list and ends the walk with its status.
 */
#include "measure/serial_bit_extract.h"

#include <cmath>
#include <limits>

namespace serial_bit_extract {

constexpr int32_t kFailedFrom = 4;
constexpr int32_t kSkipBit = 37;

// Appends the data bit at a clock time; false (and *status set) when the sampler fails.
bool TakeBit(const tSerialBitAt& data, double t, int32_t marker, std::vector<sSerialBit>* bits,
             int32_t* status) {
  // A full list drops further bits without sampling them and reports no error.
  if (bits->size() >= static_cast<size_t>(kSerialBitCapacity)) return true;
  uint8_t bit = 0;
  const int32_t st = data(t, &bit);
  // Tested before the failure limit, since 37 would also pass the test for 4 or more.
  if (st == kSkipBit) return true;
  if (st >= kFailedFrom) {
    *status = st;
    bits->clear();
    return false;
  }
  bits->push_back({t, static_cast<uint8_t>(bit != 0 ? 1 : 0), marker});
  return true;
}

}  // namespace serial_bit_extract

int32_t ExtractSpiFrames(const sSpiClock& clock, const tSerialBitAt& data,
                         std::vector<sSerialBit>* bits) {
  using namespace serial_bit_extract;
  bits->clear();
  double previous = clock.firstTime;
  bool taking = false, open = false, boundary = false;
  int32_t status = 0;
  for (size_t k = 0; k < clock.edges.size(); ++k) {
    const double t = clock.edges[k];
    // The first edge is measured from the start of the record, so a long quiet lead-in also opens
    // a frame. With gap 10, firstTime 0 and edges 12, 14 and 30, the edge at 12 opens a frame, and
    // the pause of 16 marks 14 as last and 30 as first.
    if (t - previous > clock.gap) {
      if (!bits->empty()) bits->back().marker = kFrameLastBit;
      taking = open = boundary = true;
    } else if (k == 0) {
      // The record starts inside a frame: its bits are taken, but without a first mark.
      taking = true;
    }
    previous = t;
    if (!taking) continue;
    const size_t before = bits->size();
    if (!TakeBit(data, t, open ? kFrameFirstBit : kFrameNoMarker, bits, &status)) return status;
    if (bits->size() > before) open = false;
  }
  // The pause after the last edge can close the last frame too; if no pause was seen anywhere, the
  // collected bits are discarded.
  if (clock.lastTime - previous > clock.gap && !bits->empty())
    bits->back().marker = kFrameLastBit;
  else if (!boundary)
    bits->clear();
  return 0;
}

int32_t ExtractSpiSelectFrames(const sSpiSelect& in, const tSerialBitAt& data,
                               std::vector<sSerialBit>* bits) {
  using namespace serial_bit_extract;
  bits->clear();
  size_t a = 0, b = 0, k = 0;
  int32_t status = 0;
  while (a < in.opening.size() || b < in.closing.size()) {
    const bool opened = a < in.opening.size();
    double start = opened ? in.opening[a] : in.windowStart;
    ++a;
    bool open = true;
    bool real = b < in.closing.size();
    double end = in.windowEnd;
    if (real) {
      end = in.closing[b];
      // A closing edge before the next opening one ends a frame that began earlier. With
      // windowStart 0, opening {5} and closing {2, 9}, the first pass covers 0 to 2 and hands the
      // opening at 5 back to the second pass, 5 to 9.
      if (opened && start > end) {
        start = in.windowStart;
        --a;
        open = false;
      }
    }
    ++b;
    // k runs on across frames, so an edge past this end is kept for the next frame. An edge
    // exactly at the start is left out, one exactly at the end is taken.
    for (; k < in.clock.size(); ++k) {
      const double t = in.clock[k];
      if (t > end) break;
      if (t <= start) continue;
      const size_t before = bits->size();
      if (!TakeBit(data, t, open ? kFrameFirstBit : kFrameNoMarker, bits, &status))
        return status;
      if (bits->size() > before) open = false;
    }
    if (!open && !bits->empty() && real) bits->back().marker = kFrameLastBit;
  }
  return 0;
}

int32_t ExtractI2cFrames(const sI2cEdges& in, const std::function<bool(double)>& sclHigh,
                         const tSerialBitAt& sda, std::vector<sSerialBit>* bits) {
  using namespace serial_bit_extract;
  bits->clear();
  constexpr double kNone = std::numeric_limits<double>::infinity();
  size_t i = 0, j = 0;
  bool inFrame = false, startPending = false;
  size_t frameBits = 0;
  int32_t status = 0;
  while (i < in.sda.size() || j < in.sclRising.size()) {
    const double ts = i < in.sda.size() ? in.sda[i].time : kNone;
    const double tc = j < in.sclRising.size() ? in.sclRising[j] : kNone;
    if (ts != kNone && tc != kNone && std::fabs(ts - tc) < in.sclInterval) {
      ++i;
      ++j;
      continue;
    }
    if (ts < tc) {
      if (sclHigh(ts)) {
        // SCL also rises ahead of a stop or repeated start, and that rise has already stored a bit
        // which is not data. After ten stored bits the tenth is removed and the ninth marked last.
        // The frameBits test keeps an empty frame from removing a bit of the frame before.
        if (inFrame && frameBits > 0 && !bits->empty()) {
          bits->pop_back();
          if (!bits->empty()) bits->back().marker = kFrameLastBit;
        }
        const bool start = !in.sda[i].rising;
        inFrame = startPending = start;
        frameBits = 0;
      }
      ++i;
      continue;
    }
    ++j;
    if (!inFrame) continue;
    const size_t before = bits->size();
    if (!TakeBit(sda, tc, startPending ? kFrameFirstBit : kFrameNoMarker, bits, &status))
      return status;
    if (bits->size() > before) {
      startPending = false;
      ++frameBits;
    }
  }
  return 0;
}

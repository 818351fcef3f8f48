/*
 * Walks a list of marked bits frame by frame and draws each frame with its decoded text. DecodeAll
 * stores the pass state and takes the screen mapping, FindFirstFrame and NextFrame set the frame
 * bounds, and DecodeFrame hands the frame to the protocol's Decode or to the binary layout. The
 * field helpers all read through ReadBits, which moves the shared readPos_, and turn read
 * positions into list indexes for Annotate.
 */
#include "analysis/serial/serial_decode.h"

#include <algorithm>
#include <cstdio>

#include "analysis/serial/serial_analysis_params.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {
constexpr int32_t kMaxReadBits = 32;

// Clamping to 32 digits keeps the shift below the width of the value. A value of 5 with 4 bits
// gives "0101"; 0 bits give an empty string.
std::string BinaryDigits(uint32_t value, int32_t bits) {
  std::string digits;
  for (int32_t b = std::clamp(bits, 0, kMaxReadBits) - 1; b >= 0; --b)
    digits += (value >> b) & 1u ? '1' : '0';
  return digits;
}
}  // namespace

int32_t cSerialDecode::WordSize() {
  // The stored setting is clamped on each read, so a word fits the 32-bit limit of ReadBits and is
  // at least 4 bits long.
  return std::clamp(SerialAnalysisParams().wordSize, kMinWordSize, kMaxWordSize);
}

int32_t cSerialDecode::WordFormat() { return SerialAnalysisParams().wordFormat; }

int32_t cSerialDecode::DecodeAll(const sSerialBit* bits, int32_t count, int32_t signalId) {
  bits_ = bits;
  count_ = bits ? std::max(count, 0) : 0;
  signalId_ = signalId;
  signal_ = g_pSignalMgr ? g_pSignalMgr->Signal(signalId) : nullptr;
  view_ = nullptr;
  if (count_ == 0 || !SetupScreenMapping()) return 0;
  // FindFirstFrame handles a frame that began before the record itself; the walk then goes on
  // after it.
  const eFirstFrame first = FindFirstFrame();
  if (first == eFirstFrame::kNone) return 0;
  // After kHandled the frame is already drawn and frameLast_ points at its end, so the loop goes
  // on with the frame after it.
  if (first == eFirstFrame::kFound) DecodeFrame();
  while (NextFrame()) DecodeFrame();
  return 0;
}

// A view lists bit indexes of one frame, so it is dropped before and after decoding; otherwise the
// next frame would be read through the old indexes.
void cSerialDecode::DecodeFrame() {
  DrawBitTicks();
  DrawFrame();
  readPos_ = 0;
  view_ = nullptr;
  if (WordFormat() == kWordFormatBinary)
    DecodeBits();
  else
    Decode();
  view_ = nullptr;
}

// Needs first below count_. A frame without an end marker runs to the last bit of the list. With
// first at 10 and the marker at 17, the length is 8.
void cSerialDecode::EndFrameAt(int32_t first) {
  int32_t last = first;
  while (last < count_ - 1 && bits_[last].marker != kFrameLastBit) ++last;
  frameFirst_ = first;
  frameLast_ = last;
  frameLength_ = last - first + 1;
}

cSerialDecode::eFirstFrame cSerialDecode::FindFirstFrame() {
  int32_t i = 0;
  while (i < count_ && bits_[i].time < screenStart_) ++i;
  // Takes the first bit at or after the screen's left edge, then walks back to the start of its
  // frame, so a frame that is partly off the screen is still decoded from its first bit.
  if (i == count_) return eFirstFrame::kNone;
  while (i > 0 && bits_[i].marker != kFrameFirstBit) --i;
  if (bits_[i].marker == kFrameFirstBit) {
    EndFrameAt(i);
    return eFirstFrame::kFound;
  }
  // The walk back reached bit 0 without a start marker, so the frame is taken to run from bit 0 to
  // the first end marker: a marker at index 5 gives 6 bits.
  int32_t end = 0;
  while (end < count_ && bits_[end].marker != kFrameLastBit) ++end;
  if (end == count_) return eFirstFrame::kNone;
  frameFirst_ = 0;
  frameLast_ = end;
  frameLength_ = end + 1;
  DrawBitTicks();
  DrawFrame();
  if (CanDecodeTruncatedFrame()) {
    readPos_ = 0;
    DecodeTruncatedFrame();
  }
  return eFirstFrame::kHandled;
}

bool cSerialDecode::NextFrame() {
  // Frames follow each other without a gap: the next one starts right after the last bit of this
  // one, with no search for a start marker.
  const int32_t first = frameLast_ + 1;
  if (first >= count_ || !(bits_[first].time < screenEnd_)) return false;
  EndFrameAt(first);
  return true;
}

int32_t cSerialDecode::ReadBits(uint32_t* value, int32_t* count) {
  const int32_t want = *count;
  *value = 0;
  if (want > kMaxReadBits || want < 0) {
    *count = 0;
    return 0;
  }
  // The position can lie beyond the end when a decoder switches to a shorter view; the remainder
  // then counts as 0.
  const int32_t n = std::min(want, std::max(Readable() - readPos_, 0));
  uint32_t v = 0;
  // Bits 1, 0, 1 build up as 1, 2, 5. A short read leaves its bits right-aligned in the same way
  // and still moves readPos_.
  for (int32_t k = 0; k < n; ++k) v = (v << 1) | (bits_[ListIndex(readPos_ + k)].bit ? 1u : 0u);
  readPos_ += n;
  *value = v;
  if (n < want) {
    *count = n;
    return 0;
  }
  return 1;
}

std::string cSerialDecode::FormatWord(uint32_t value, int32_t bits) const {
  char text[40];
  switch (WordFormat()) {
    case kWordFormatDecimal: std::snprintf(text, sizeof text, "%u", value); return text;
    case kWordFormatBinary: return BinaryDigits(value, bits);
    default: std::snprintf(text, sizeof text, "%X", value); return text;
  }
}

bool cSerialDecode::AnnotateFirstFit(std::initializer_list<const char*> texts, int32_t first,
                                     int32_t last) {
  for (const char* t : texts)
    if (Annotate(t, first, last)) return true;
  return false;
}

void cSerialDecode::AnnotateShortWord(uint32_t value, int32_t read, int32_t first, int32_t last) {
  const std::string word = FormatWord(value, read);
  char withCount[64], withMark[48];
  std::snprintf(withCount, sizeof withCount, "%s (%d bits)", word.c_str(), read);
  std::snprintf(withMark, sizeof withMark, "%s?", word.c_str());
  // Tried from longest to shortest: five bits of value 0x1A in hexadecimal give "1A (5 bits)",
  // then "1A?", then "1A".
  AnnotateFirstFit({withCount, withMark, word.c_str()}, first, last);
}

int32_t cSerialDecode::DecodeWord(int32_t bits) {
  // ReadBits moves readPos_, so the start is kept for placing the text over the bits just read.
  const int32_t start = readPos_;
  uint32_t value = 0;
  int32_t read = bits;
  const bool full = ReadBits(&value, &read) == 1;
  if (read <= 0) return 0;
  const int32_t first = ListIndex(start), last = ListIndex(start + read - 1);
  if (!full) {
    AnnotateShortWord(value, read, first, last);
    return 0;
  }
  Annotate(FormatWord(value, bits).c_str(), first, last);
  return 1;
}

int32_t cSerialDecode::DecodeNamedField(int32_t bits, const char* name) {
  const int32_t start = readPos_;
  uint32_t value = 0;
  int32_t read = bits;
  // A count of 0 reads successfully but covers no bits, hence the second test. A field cut short
  // by the frame's end has still used up the remaining bits.
  if (ReadBits(&value, &read) != 1 || read <= 0) return 0;
  char text[80];
  std::snprintf(text, sizeof text, "%s:%u", name, value);
  Annotate(text, ListIndex(start), ListIndex(start + read - 1));
  return 1;
}

int32_t cSerialDecode::ShowBit() {
  const int32_t at = readPos_;
  uint32_t value = 0;
  int32_t read = 1;
  if (ReadBits(&value, &read) != 1) return 0;
  Annotate(value ? "1" : "0", ListIndex(at), ListIndex(at));
  return 1;
}

int32_t cSerialDecode::ShowAck() {
  const int32_t at = readPos_;
  uint32_t value = 0;
  int32_t read = 1;
  if (ReadBits(&value, &read) != 1) return 0;
  if (value)
    AnnotateFirstFit({"Missing Ack", "NoAck"}, ListIndex(at), ListIndex(at));
  else
    AnnotateFirstFit({"Ack", "A"}, ListIndex(at), ListIndex(at));
  return 1;
}

void cSerialDecode::DecodeBits() {
  const int32_t size = WordSize();
  // Ends at the first short read. With 20 bits and a word size of 8, two groups are drawn and the
  // last 4 bits get no text.
  for (;;) {
    const int32_t start = readPos_;
    uint32_t value = 0;
    int32_t read = size;
    if (ReadBits(&value, &read) != 1) return;
    Annotate(BinaryDigits(value, size).c_str(), ListIndex(start), ListIndex(start + size - 1));
  }
}

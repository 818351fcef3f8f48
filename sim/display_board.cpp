/*
 * Models the board's memory window: each access is decoded by its offset into frame memory, a
 * drawing port, a computed register or plain storage. Frame words live in the tiled array
 * `frame_`, while other stored words stay in the window's bytes. Writes take `lock_` and go
 * through WriteLocked; drawings on the screen's columns end in StoreFrame, which keeps the
 * wide-word counts, and then in Touch, which moves the column's stamp. Plain frame reads skip the
 * lock, which works because words are loaded and stored atomically and a stamp is released only
 * after the words it covers.
 */
#include "sim/display_board.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/os/clock.h"
#include "platform/os/touched_pages.h"

namespace sim {
namespace {

constexpr uint32_t kPackedGroupStride = 0x8000;
constexpr uint32_t kPixelsPerGroup = 8;
constexpr uint32_t kBlitColumn = 1;
constexpr uint32_t kBlitColumns = 2;
constexpr uint32_t kBlitAll = 3;

// Width 4 has its own case because shifting a 32-bit value by 32 is undefined; width 2 gives (1 <<
// 16) - 1 = 0xFFFF.
uint32_t WidthMask(unsigned width) { return width == 4 ? 0xFFFFFFFFu : (1u << (width * 8)) - 1; }

constexpr uint32_t kStatusControlEcho = 0x08;    // status bit 3: control C bit 7
constexpr uint32_t kControlEchoSource = 0x80;
constexpr uint32_t kStatusFeatureBits = 0x30;    // status bits 4 and 5
constexpr uint32_t kStatusNoLoopback = 0x80;
constexpr uint32_t kSramFeatureEnable = 0x08;    // SRAM access register bit 3
constexpr uint32_t kTimerStart = 1;
constexpr uint32_t kAllPlanes = 0xFFFF;

// The frame store's tiles: 16 columns of 64 rows, column after column within a tile (a column run
// stays in one tile's page), the tiles of one band of 16 columns top to bottom.
constexpr uint32_t kTileColumns = 16;
constexpr uint32_t kTileRows = 64;
constexpr uint32_t kTileWords = kTileColumns * kTileRows;
constexpr uint32_t kFrameWords = cDisplayBoard::kFrameBufferEnd / 4;
constexpr uint32_t kTilesPerBand = cDisplayBoard::kRowsPerColumn / kTileRows;

}  // namespace

cDisplayBoard::cDisplayBoard(std::span<std::byte> window)
    : window_(window),
      frame_(kFrameWords),
      columnStamps_(new std::atomic<uint64_t>[kColumns]()),
      wideWords_(kColumns) {
  if (frame_.empty()) throw std::bad_alloc();
  Set32(kRegStatus, kStatusIdle);
  // What the window's frame buffer held already (a fresh window: nothing) goes into the tiles.
  // Its pages never touched hold zeros and are not read: a read may commit them.
  const size_t page = plat::PageBytes();
  const auto base = reinterpret_cast<uintptr_t>(window_.data());
  const std::vector<bool> touched = plat::TouchedPages(window_.data(), kFrameBufferEnd);
  for (uint32_t at = 0; at < kFrameBufferEnd; at += 4) {
    // Both addresses are divided by the page size before subtracting, so the index is right even
    // when the window does not start on a page boundary.
    if (!touched[(base + at) / page - base / page]) continue;
    uint32_t word;
    std::memcpy(&word, window_.data() + at, sizeof word);
    // The tiles start out zeroed, so skipping a zero word loses nothing and leaves its tile page
    // untouched.
    if (word == 0) continue;
    *FrameWord(at) = word;
    // The buffer spans 1024 columns but `wideWords_` has entries for only the first 640, hence the
    // bound.
    if (const uint32_t x = at / 4 / kRowsPerColumn; x < kColumns) wideWords_[x] += word > kAllPlanes;
  }
}

// Maps a column-major offset to its tile. For x = 17, y = 130 (offset 70152) the tile is 1 * 16 +
// 2 = 18, and the index is 18 * 1024 + 1 * 64 + 2 = 18498.
uint32_t* cDisplayBoard::FrameWord(uint32_t offset) const {
  const uint32_t word = offset / 4;
  const uint32_t x = word / kRowsPerColumn;
  const uint32_t y = word % kRowsPerColumn;
  const size_t tile = static_cast<size_t>(x / kTileColumns) * kTilesPerBand + y / kTileRows;
  return frame_.data() + tile * kTileWords + (x % kTileColumns) * kTileRows + y % kTileRows;
}

// Words are loaded and stored whole, so that a frame-buffer read outside the lock sees a word
// either before or after a drawing changed it.
uint32_t cDisplayBoard::Get32(uint32_t offset) const {
  // The offset must be a multiple of 4, since atomic_ref needs an aligned word; callers clear the
  // low two bits first.
  uint32_t* at = offset < kFrameBufferEnd ? FrameWord(offset)
                                          : reinterpret_cast<uint32_t*>(window_.data() + offset);
  return std::atomic_ref<uint32_t>(*at).load(std::memory_order_relaxed);
}

// A word that already holds the value is not written.
void cDisplayBoard::Set32(uint32_t offset, uint32_t value) {
  uint32_t* at = offset < kFrameBufferEnd ? FrameWord(offset)
                                          : reinterpret_cast<uint32_t*>(window_.data() + offset);
  std::atomic_ref<uint32_t> word(*at);
  if (word.load(std::memory_order_relaxed) != value) word.store(value, std::memory_order_relaxed);
}

uint32_t cDisplayBoard::ReadFrame(uint32_t offset, unsigned width) const {
  // The stuck bits are merged into the whole word before the shift, so a byte or halfword read
  // sees just those that fall in its own lanes.
  const uint32_t word = Get32(offset & ~3u) | stuckBankA_.load(std::memory_order_relaxed);
  return (word >> ((offset & 3u) * 8)) & WidthMask(width);
}

// Reads the window directly, so it serves registers only: frame words are in the tiles. It also
// reaches halfwords at offset 2 of a word, such as the blit width, which Get32 cannot.
uint16_t cDisplayBoard::Get16(uint32_t offset) const {
  uint16_t v;
  std::memcpy(&v, window_.data() + offset, 2);
  return v;
}

// Returns the word as stored, without the planted stuck bits that ReadFrame adds.
uint32_t cDisplayBoard::Pixel(uint32_t x, uint32_t y) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (x >= kColumns || y >= kRowsPerColumn) return 0;
  return Get32(4 * (x * kRowsPerColumn + y));
}

// The lock is held for the whole copy, so no drawing lands midway; pixel (x, y) ends up at index x
// * 512 + y.
std::vector<uint32_t> cDisplayBoard::DumpFrame() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<uint32_t> frame;
  frame.reserve(kColumns * kVisibleRows);
  for (uint32_t x = 0; x < kColumns; ++x) {
    for (uint32_t y = 0; y < kVisibleRows; ++y) frame.push_back(Get32(4 * (x * kRowsPerColumn + y)));
  }
  return frame;
}

void cDisplayBoard::StoreFrame(uint32_t at, uint32_t x, uint32_t old, uint32_t word) {
  // Each comparison counts as 0 or 1, so the count moves by +1, 0 or -1: replacing 0x10000 with 5
  // gives 0 - 1 = -1. `old` must be the word's current value or the count drifts.
  wideWords_[x] += (word > kAllPlanes) - (old > kAllPlanes);
  Set32(at, word);
}

void cDisplayBoard::Touch(uint32_t x) {
  std::atomic<uint64_t>& stamp = columnStamps_[x];
  // A separate load and store suffice because the lock admits one writer at a time. The release
  // pairs with the acquire in BlockStamps: whoever sees the new count also sees the words stored
  // before it.
  stamp.store(stamp.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void cDisplayBoard::PutPixel(uint32_t x, uint32_t y, uint32_t value) {
  // The ports rely on this check: the packed port can address columns up to 1023 and rows past
  // 1023, and the pixel port takes its row straight from the written value.
  if (x >= kColumns || y >= kRowsPerColumn) return;
  const uint32_t at = 4 * (x * kRowsPerColumn + y);
  const uint32_t protect = Get16(kRegProtect);
  const uint32_t old = Get32(at);
  // With protect 0x00FF, old 0x1234 and value 0xABCD the result is 0x0034 | 0xAB00 = 0xAB34. An
  // unchanged word returns early, so the stamp does not move.
  const uint32_t word = (old & protect) | (value & ~protect);
  if (word == old) return;
  StoreFrame(at, x, old, word);
  Touch(x);
}

template <typename Update>
void cDisplayBoard::UpdateColumn(uint32_t x, uint32_t y, uint32_t rows, Update update) {
  if (x >= kColumns || y >= kRowsPerColumn) return;
  // Clips the run at the column's end: y = 1000 with 100 rows stops at 1024 after 24 rows.
  const uint32_t end = std::min<uint64_t>(uint64_t{y} + rows, kRowsPerColumn);
  bool changed = false;
  for (uint32_t at = 4 * (x * kRowsPerColumn + y), r = y; r < end; ++r, at += 4) {
    const uint32_t old = Get32(at);
    const uint32_t word = update(old);
    if (word == old) continue;
    StoreFrame(at, x, old, word);
    changed = true;
  }
  // One count covers the whole run, after its last word is stored.
  if (changed) Touch(x);
}

void cDisplayBoard::Blit() {
  const uint32_t code = Get32(kRegBlitCode) & 0xFF;
  const uint32_t x = Get16(kRegBlitX);
  // A width of 0 draws one column, which also keeps `last` from falling below `first`.
  const uint32_t width = std::max<uint32_t>(Get16(kRegBlitWidth), 1);
  const uint32_t y = Get16(kRegBlitY);
  // The register holds rows - 1, so 0 means one row and 1023 a full column.
  const uint32_t rows = Get16(kRegBlitLength) + 1u;
  uint32_t first = x;
  uint32_t last = x;  // inclusive
  if (code == kBlitColumns) {
    last = x + width - 1;
  } else if (code == kBlitAll) {
    first = 0;
    last = kColumns - 1;
  } else if (code != kBlitColumn) {
    return;  // no such operation
  }
  const uint32_t value = Get16(kRegPlaneValue);
  const uint32_t protect = Get16(kRegProtect);
  for (uint32_t c = first; c <= last && c < kColumns; ++c) {
    // Every plane kept, and no word of the column with bits above them: nothing can change.
    if (protect == kAllPlanes && wideWords_[c] == 0) continue;
    // Protect and plane value are 16 bits wide, so a blit clears any bits above them in the old
    // word. That is why the skip above needs the wide-word count as well as a full protect word.
    UpdateColumn(c, y, rows, [&](uint32_t old) { return (old & protect) | (value & ~protect); });
  }
}

void cDisplayBoard::TimerTick() {
  // The count is unsigned, so a tick at 0 wraps to 0xFFFFFFFF.
  if (timerRunning_ && !timerStopped_.load(std::memory_order_relaxed)) --timerCount_;
}

uint32_t cDisplayBoard::ReadLocked(uint32_t offset, unsigned width) {
  const uint32_t word = offset & ~3u;
  uint32_t v = Get32(word);
  if (word == kRegScanLine) {
    const uint64_t inFrame = plat::clock::NowNs() % kFramePeriodNs;
    // Multiplying before dividing keeps the fraction: 4166667 ns into the frame gives 4166667 *
    // 1024 / 16666667 = 256. The result stays below 1024.
    v = static_cast<uint32_t>(inFrame * kScanLines / kFramePeriodNs);
  } else if (word == kRegStatus) {
    v = kStatusIdle;
  } else if (word == kRegBoardStatus) {
    v = kStatusNoLoopback;
    if (Get32(kRegControlC) & kControlEchoSource) v |= kStatusControlEcho;
    const bool feature = (Get32(kRegSramAccess) & kSramFeatureEnable) != 0;
    v |= feature ? Get32(kVideoSram) & kStatusFeatureBits : kStatusFeatureBits;
  } else if (word == kRegBusy) {
    v = 0;
  } else if (word == kRegTimerValue) {
    // A read of any width ticks first: a running timer loaded with 5 first reads 4, and fetching
    // it as four single bytes takes four counts.
    TimerTick();
    v = timerCount_;
  }
  return (v >> ((offset & 3u) * 8)) & WidthMask(width);
}

void cDisplayBoard::WriteLocked(uint32_t offset, unsigned width, uint32_t value) {
  const uint32_t word = offset & ~3u;
  const unsigned shift = (offset & 3u) * 8;
  // For a byte write at lane 2 the shift is 16 and the mask 0x00FF0000, so the other three bytes
  // keep their stored values.
  const uint32_t mask = WidthMask(width) << shift;
  // The stored word with the written bytes; the ports that only take the value never read it.
  const auto mergedWord = [&] { return (Get32(word) & ~mask) | ((value << shift) & mask); };
  if (word < kFrameBufferEnd) {
    const uint32_t merged = mergedWord();
    const uint32_t x = word / 4 / kRowsPerColumn;
    if (x >= kColumns) {
      // Video RAM beyond the screen's columns: memory no drawing reaches.
      const uint32_t protect = Get16(kRegProtect);
      // The protect word still applies here, but StoreFrame and Touch are bypassed because their
      // arrays end at kColumns.
      Set32(word, (Get32(word) & protect) | (merged & ~protect));
      return;
    }
    PutPixel(x, word / 4 % kRowsPerColumn, merged);
    return;
  }
  if (word >= kPackedPort && word < kPackedPortEnd) {
    if ((Get32(kRegRasterOp) & 0xFF) != kRasterOpCopy) {
      Set32(word, mergedWord());  // bank B
      return;
    }
    // Offset 0x408010 is group 1, row 4; a mask of 0xFE has only bit 0 clear, so just column 8 is
    // drawn.
    const uint32_t group = (word - kPackedPort) / kPackedGroupStride;
    const uint32_t y = (word - kPackedPort) % kPackedGroupStride / 4;
    const uint32_t selectMask = value & 0xFF;
    const uint32_t planeValue = Get16(kRegPlaneValue);
    for (uint32_t i = 0; i < kPixelsPerGroup; ++i) {
      if ((selectMask & (1u << i)) == 0) PutPixel(group * kPixelsPerGroup + i, y, planeValue);
    }
    return;
  }
  if (word >= kPixelPort && word < kPixelPort + 4 * kColumns) {
    PutPixel((word - kPixelPort) / 4, value, Get16(kRegPlaneValue));
    return;
  }
  if (word >= kColumnClearPort && word < kColumnClearPort + 4 * kColumns) {
    const uint32_t x = (word - kColumnClearPort) / 4;
    const uint32_t planes = Get16(kRegPlaneValue);
    const uint32_t protect = Get16(kRegProtect);
    // With old 0xFF, planes 0x0F and protect 0x03 the word becomes 0x03 | 0xF0 = 0xF3. Bits above
    // the 16 planes survive, unlike in a blit.
    UpdateColumn(x, 0, kRowsPerColumn,
                 [&](uint32_t old) { return (old & protect) | (old & ~planes & ~protect); });
    return;
  }
  if (word == kRegStatus) return;  // the engine is always idle
  const uint32_t merged = mergedWord();
  if (word == kRegTimerControl) {
    // Ticks under the old run state, so stopping a running timer still counts once while starting
    // a stopped one does not.
    TimerTick();
    timerRunning_ = (merged & kTimerStart) != 0;
    return;
  }
  if (word == kRegTimerValue) {
    timerCount_ = merged;
    return;
  }
  Set32(word, merged);
  // The length must be stored first, because Blit reads all its parameters back from the window.
  if (offset == kRegBlitLength) Blit();
}

// Frame-buffer words have no side effects on reading: the display mirror reads them without
// taking the lock.
uint8_t cDisplayBoard::Read8(uint32_t offset) {
  if (offset < kFrameBufferEnd) return static_cast<uint8_t>(ReadFrame(offset, 1));
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<uint8_t>(ReadLocked(offset, 1));
}
uint16_t cDisplayBoard::Read16(uint32_t offset) {
  if (offset < kFrameBufferEnd) return static_cast<uint16_t>(ReadFrame(offset, 2));
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<uint16_t>(ReadLocked(offset, 2));
}
uint32_t cDisplayBoard::Read32(uint32_t offset) {
  if (offset < kFrameBufferEnd) return ReadFrame(offset, 4);
  std::lock_guard<std::mutex> hold(lock_);
  return ReadLocked(offset, 4);
}
void cDisplayBoard::ReadWords32(uint32_t offset, uint32_t* out, size_t count) {
  // Dividing the remaining bytes, rather than multiplying `count`, avoids overflow; the first test
  // keeps the subtraction from wrapping.
  if (offset < kFrameBufferEnd && count <= (kFrameBufferEnd - offset) / 4) {
    for (size_t i = 0; i < count; ++i) out[i] = Get32(offset + static_cast<uint32_t>(4 * i));
    return;
  }
  std::lock_guard<std::mutex> hold(lock_);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t at = offset + static_cast<uint32_t>(4 * i);
    // Uses ReadLocked rather than Read32 because `lock_` is already held and is not recursive.
    out[i] = at < kFrameBufferEnd ? ReadFrame(at, 4) : ReadLocked(at, 4);
  }
}

void cDisplayBoard::ReadWordBlocks32(uint32_t offset, uint32_t* out, size_t count, size_t blocks,
                                     uint32_t stride) {
  // End of the last block, in 64 bits so it cannot wrap at 4 GiB: offset 0x1000, stride 0x1000, 3
  // blocks of 4 words give 0x3010.
  const uint64_t end = offset + uint64_t{stride} * (blocks - 1) + 4 * uint64_t{count};
  if (end > kFrameBufferEnd) return RegisterModel::ReadWordBlocks32(offset, out, count, blocks, stride);
  for (size_t b = 0; b < blocks; ++b, out += count)
    for (size_t i = 0; i < count; ++i)
      out[i] = Get32(offset + static_cast<uint32_t>(b * stride + 4 * i));
}

bool cDisplayBoard::BlockStamps(uint32_t offset, size_t count, size_t blocks, uint32_t stride,
                                uint64_t* stamps) {
  constexpr uint64_t kColumnBytes = 4 * uint64_t{kRowsPerColumn};
  if (count == 0) return false;
  for (size_t b = 0; b < blocks; ++b) {
    const uint64_t first = offset + uint64_t{stride} * b;
    // The last byte is inclusive, so a full column of 1024 words still counts as one column. On a
    // false return, earlier entries of `stamps` may already be filled.
    const uint64_t last = first + 4 * uint64_t{count} - 1;
    if (last >= kFrameBufferEnd || first / kColumnBytes != last / kColumnBytes) return false;
    const uint64_t x = first / kColumnBytes;
    stamps[b] = x < kColumns ? columnStamps_[x].load(std::memory_order_acquire) : 0;
  }
  return true;
}

void cDisplayBoard::FillWords32(uint32_t offset, uint32_t value, size_t count, uint32_t stride) {
  std::lock_guard<std::mutex> hold(lock_);
  // Every word takes the full write path, so a fill over a port draws and a fill over frame memory
  // obeys the protect word.
  for (size_t i = 0; i < count; ++i) WriteLocked(offset + static_cast<uint32_t>(i * stride), 4, value);
}

void cDisplayBoard::Write8(uint32_t offset, uint8_t value) {
  std::lock_guard<std::mutex> hold(lock_);
  WriteLocked(offset, 1, value);
}
void cDisplayBoard::Write16(uint32_t offset, uint16_t value) {
  std::lock_guard<std::mutex> hold(lock_);
  WriteLocked(offset, 2, value);
}
void cDisplayBoard::Write32(uint32_t offset, uint32_t value) {
  std::lock_guard<std::mutex> hold(lock_);
  WriteLocked(offset, 4, value);
}

}  // namespace sim

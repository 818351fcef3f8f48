// Non-volatile byte cells and streams of cells. The display board keeps its NVRAM in its register
// window, one byte cell in the low byte of each 32-bit word; every access goes through the
// register access hook (plat::mmio), so the simulated board's NVRAM and the plain memory that
// stands in for a board behave alike.
//
// The display board's layout (offsets in its window):
//   0x8C0028  setup bank selector        0x8C0034  start-up marker (0x5A once a start finished)
//   0x8C002C  setup bank 1 valid         0x8C0038  the acquisition cycle's byte
//   0x8C0030  setup bank 2 valid
//   0x8C0044-0x8C006C   the serial number, 10 cells
//   0x8C0100-0x8DC080   the setup banks' record
// Made by the hardware object (cHwObj::CreateNvRam) and deleted with it. No operation reports
// failure.
#pragma once
#include <cstddef>
#include <cstdint>

// One NVRAM byte cell.
class cHwNvRam {
 public:
  virtual ~cHwNvRam() = default;
  // Stores the low 8 bits of `value`.
  virtual void Write(uint32_t value) = 0;
  virtual uint8_t Read() = 0;
  // Makes what was written last lasting; nothing where writes reach the cell at once.
  virtual void Flush() {}
};

// A contiguous run of cells with a cursor. Counts and indexes are in cells.
class cHwNvRamStream {
 public:
  virtual ~cHwNvRamStream() = default;
  virtual void Rewind() = 0;
  // Transfer `count` cells at the cursor and advance it.
  virtual void Read(void* buffer, size_t count) = 0;
  virtual void Write(const void* data, size_t count) = 0;
  // Transfer `count` cells from cell `index` on; the cursor does not move.
  virtual void ReadAt(void* buffer, size_t count, size_t index) = 0;
  virtual void WriteAt(const void* data, size_t count, size_t index) = 0;
  // Cells between the start and the cursor.
  virtual int32_t Tell() = 0;
  // The sum modulo 256 of cells 0 .. count - 1, whatever the cursor.
  virtual uint8_t Checksum(size_t count) = 0;
  // Makes what was written last lasting; nothing where writes reach the cells at once.
  virtual void Flush() {}
};

// The cursor and the bounds of a stream of `Size()` cells, over one cell access. A transfer never
// leaves the region: cells past its end are neither read nor written (a read gives 0 for them)
// and the cursor stops at the end.
class cNvRamCellStream : public cHwNvRamStream {
 public:
  void Rewind() override { cursor_ = 0; }
  void Read(void* buffer, size_t count) override;
  void Write(const void* data, size_t count) override;
  void ReadAt(void* buffer, size_t count, size_t index) override;
  void WriteAt(const void* data, size_t count, size_t index) override;
  int32_t Tell() override { return static_cast<int32_t>(cursor_); }
  uint8_t Checksum(size_t count) override;
  // The number of cells of the region.
  size_t Size() const { return cells_; }

 protected:
  explicit cNvRamCellStream(size_t cells) : cells_(cells) {}
  virtual uint8_t ReadCell(size_t k) = 0;
  virtual void WriteCell(size_t k, uint8_t value) = 0;

 private:
  // The cells of [index, index + count) that lie in the region.
  size_t Inside(size_t index, size_t count) const {
    return index >= cells_ ? 0 : (count < cells_ - index ? count : cells_ - index);
  }
  size_t cells_;
  size_t cursor_ = 0;
};

// A display-board cell: the byte at `address` in the mapped display window.
class cMonolNvRam final : public cHwNvRam {
 public:
  explicit cMonolNvRam(volatile uint8_t* address) : address_(address) {}
  // Without a board the file store keeps the NVRAM: the write then reaches the disk before it
  // returns.
  void Write(uint32_t value) override;
  uint8_t Read() override;
  // A read of the cell, which the board answers only after the writes posted before it; without
  // a board the file store then keeps what the streams wrote since it last stored.
  void Flush() override;
  volatile uint8_t* Address() const { return address_; }

 private:
  volatile uint8_t* address_;
};

// A display-board stream from `start` to `end` (exclusive): cell k is the low byte of the 32-bit
// word at start + 4k.
class cMonolNvRamStream final : public cNvRamCellStream {
 public:
  cMonolNvRamStream(volatile uint8_t* start, volatile uint8_t* end);
  // As a cell's flush, with a read of the stream's first cell.
  void Flush() override;
  volatile uint8_t* Start() const { return start_; }

 protected:
  uint8_t ReadCell(size_t k) override;
  void WriteCell(size_t k, uint8_t value) override;

 private:
  volatile uint8_t* start_;
};

// Window offsets of the display board's NVRAM.
constexpr uint32_t kNvRamWindowStart = 0x8C0000;
constexpr uint32_t kNvRamWindowEnd = 0x8DD000;
constexpr uint32_t kNvBankSelectCell = 0x8C0028;
constexpr uint32_t kNvBank1ValidCell = 0x8C002C;
constexpr uint32_t kNvBank2ValidCell = 0x8C0030;
constexpr uint32_t kNvStartupMarkerCell = 0x8C0034;
constexpr uint32_t kNvAcqCycleCell = 0x8C0038;
constexpr uint32_t kNvSerialStart = 0x8C0044;
constexpr uint32_t kNvSerialEnd = 0x8C006C;
constexpr uint32_t kNvSetupStart = 0x8C0100;
constexpr uint32_t kNvSetupEnd = 0x8DC080;

// The NVRAM objects; null until the hardware object made them.
extern cMonolNvRamStream* g_pNvRamStream;  // the setup banks' record
extern cMonolNvRamStream* g_pNvSerialStream;
extern cMonolNvRam* g_pNvBankSelect;
extern cMonolNvRam* g_pNvBank1Valid;
extern cMonolNvRam* g_pNvBank2Valid;
// 0 while the start-up builds and recalls the settings, 0x5A ('Z') once it has finished; a start
// that finds another value recalls the default setup.
extern cMonolNvRam* g_pNvStartupMarker;
extern cMonolNvRam* g_pNvAcqCycleByte;

// Readers of the display board's NVRAM for the debug screens: three, each with its own current
// address (a window offset of a cell) and the value it read last. ReadNvRamWordAt selects the
// address and reads the cell there, ReadNvRamWord reads at the current address; both keep the
// value and answer it. An address that is not a cell of the NVRAM (outside it, or not the start
// of a 32-bit word) is refused: nothing is read or selected, and the answer is 0; so is a reader
// number other than 0 to 2, and any read before the NVRAM objects exist.
constexpr int32_t kNvRamWordReaders = 3;
uint32_t ReadNvRamWordAt(int32_t reader, uint32_t address);
uint32_t ReadNvRamWord(int32_t reader);
// The reader's current address (kNvRamWindowStart at first) and the value it read last.
uint32_t GetNvRamWordAddress(int32_t reader);
uint32_t GetNvRamWordValue(int32_t reader);

// Makes the objects over the display board's window (which must reach kNvRamWindowEnd); a null
// window makes none. Delete removes them again.
void CreateDisplayNvRam(uint8_t* window);
void DeleteDisplayNvRam();

// Without a board, the plain memory that stands in for the display window keeps the NVRAM for
// this run only; the store keeps it in the root's "sim" folder so that it survives a restart, as
// the board's does. The file holds the NVRAM's cells in order, one byte each. Attach reads it
// back into the window's NVRAM (after the objects were made) and from then on every cell write
// stores the whole NVRAM (the setup banks write their cells after their records, so a stored
// valid cell never covers an unwritten record); Detach stores it a last time and stops. A missing
// or short file leaves the cells at 0; of a longer file only the NVRAM's length is read. A file
// that cannot be read (a folder in its place, say) or stored is reported on stderr with its path
// and the reason, and the NVRAM goes on from its defaults. The file is replaced in one step
// (plat::ReplaceFile).
void AttachNvRamStore(uint8_t* window);
void DetachNvRamStore();
void SaveNvRamStore();
// The store's length: one byte per cell of the NVRAM.
constexpr size_t kNvRamStoreSize = (kNvRamWindowEnd - kNvRamWindowStart) / 4;

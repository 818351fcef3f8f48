// The display board's NVRAM as the application sees it: a byte stream with a current position,
// and single byte cells (the setup bank selector, the valid bytes of the two setup banks, the
// start-up marker and the acquisition cycle's byte). Made by the hardware object
// (cHwObj::CreateNvRam) and deleted with it. No operation reports failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class cMonolNvRamStream {
 public:
  explicit cMonolNvRamStream(size_t size);
  // Sets the position to the start.
  void Rewind() { position_ = 0; }
  // Transfer n bytes at the position and advance it; bytes past the end read as 0 and are not
  // written.
  void Read(void* buffer, size_t n);
  void Write(const void* buffer, size_t n);
  // Writes n bytes at `position` without moving the current one.
  void WriteAt(const void* buffer, size_t n, size_t position);
  size_t Position() const { return position_; }
  // The 8-bit sum of the first n bytes.
  uint8_t Sum(size_t n) const;
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
  size_t position_ = 0;
};

class cMonolNvRam {
 public:
  // A write of a cell is kept: with the store attached, the whole NVRAM (stream and cells)
  // reaches the disk before Write returns.
  void Write(uint8_t value);
  uint8_t Read() const { return value_; }

 private:
  uint8_t value_ = 0;
};

// The NVRAM objects; null until the hardware object made them.
extern cMonolNvRamStream* g_pNvRamStream;
extern cMonolNvRam* g_pNvBankSelect;
extern cMonolNvRam* g_pNvBank1Valid;
extern cMonolNvRam* g_pNvBank2Valid;
// 0 while the start-up builds and recalls the settings, 0x5A ('Z') once it has finished; a start
// that finds another value recalls the default setup.
extern cMonolNvRam* g_pNvStartupMarker;
extern cMonolNvRam* g_pNvAcqCycleByte;

// The simulated board keeps its NVRAM in the root's "sim" folder so that it survives a restart,
// as the board's does. Attach reads it back into the objects (after they were made) and from then
// on every cell write stores the whole NVRAM (the setup banks write their cells after their
// records, so a stored valid cell never covers an unwritten record); Detach stores it a last
// time and stops. A missing or short file leaves the cells and bytes at 0; of a longer file only
// the bytes of the layout (the cells and the stream) are read. A file that cannot be read (a
// folder in its place, say) or stored is reported on stderr with its path and the reason, and
// the NVRAM goes on from its defaults. The file is replaced in one step (plat::ReplaceFile).
void AttachNvRamStore();
void DetachNvRamStore();
void SaveNvRamStore();

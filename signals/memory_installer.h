// The signal memory installer: allocates, once for the life of the program, the large sample
// blocks of the acquired channels, and gives every signal id up to four regions of them (A-D).
// Each signal's buffer manager reads its regions when it is built; the installer itself never
// touches samples, and the regions never move, so acquisition never allocates sample memory.
//
// Blocks and regions (n = the deepest acquisition memory in points):
//   A, B  0xC00E00 bytes, six regions (analog channels 0-3, digital pods 4 and 5)
//   C     0x800800 bytes, four regions (analog channels)
//   D     4 (2n + 512) + 512 bytes, four regions (analog channels)
// Region g of A-C starts at g x 0x200200 + 512, of D at g x (2n + 512) + 512: each region has 512
// bytes before it inside its block. The sixteen digital signals of a pod share its regions.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kInstallerTableSize = 56;  // one entry per signal id
constexpr int32_t kRegionSpacing = 0x200200;
constexpr int32_t kRegionLead = 512;
// What a region of blocks A-C can hold: the spacing less the lead of the next region.
constexpr int32_t kRegionBytes = kRegionSpacing - kRegionLead;
constexpr int32_t kBlockABytes = 0xC00E00;
constexpr int32_t kBlockCBytes = 0x800800;
constexpr int32_t kDefaultRegionBytes = 0x100000;

class cBaseSigMemInstaller {
 public:
  cBaseSigMemInstaller();
  virtual ~cBaseSigMemInstaller();
  cBaseSigMemInstaller(const cBaseSigMemInstaller&) = delete;
  cBaseSigMemInstaller& operator=(const cBaseSigMemInstaller&) = delete;

  // Region of table 0-3 (A-D) for a signal id, or null (no region, or an id outside 0-55).
  uint8_t* Region(int32_t table, int32_t id) const;
  // Bytes the signal's region of that table can hold (0 when it has none).
  int32_t RegionCapacity(int32_t table, int32_t id) const;
  // Capacity the buffer managers give region A (the record size) and region B (the default size),
  // in bytes.
  int32_t GetRecordSize() const { return recordSize_; }
  int32_t GetDefaultSize() const { return defaultSize_; }
  uint8_t* GetExtraRegion() const { return extraRegion_; }
  int32_t TableSize(int32_t table) const { return table >= 0 && table < 4 ? tableSizes_[table] : 0; }

 protected:
  int32_t tableSizes_[4];
  int32_t recordSize_ = 0;
  int32_t defaultSize_ = 0;
  uint8_t** tables_[4];
  int32_t* capacities_[4];
  uint8_t* extraRegion_ = nullptr;
};

class cSigMemInstaller : public cBaseSigMemInstaller {
 public:
  // memoryCapacity: the deepest acquisition memory in points (sizes block D). serialBlock and
  // serialBytes: the serial trigger signal's data block (not owned), given to id 55 as region A.
  cSigMemInstaller(int32_t memoryCapacity, uint8_t* serialBlock, int32_t serialBytes);
  ~cSigMemInstaller() override;

  // Whether every block was allocated (a missing block leaves its regions empty; the signal
  // manager's memory check then reports it).
  bool AllBlocksAllocated() const;
  uint8_t* Block(int32_t b) const { return b >= 0 && b < 4 ? blocks_[b] : nullptr; }
  size_t BlockBytes(int32_t b) const { return b >= 0 && b < 4 ? blockBytes_[b] : 0; }

  // Region spacing of block D for a memory capacity n (2n + 512), and its block size; 0 when n is
  // not a usable depth.
  static int64_t BlockDSpacing(int32_t memoryCapacity);

 private:
  uint8_t* blocks_[4] = {};
  size_t blockBytes_[4] = {};
  uint8_t* spare_[4] = {};  // further blocks, never allocated here
};

#include "signals/memory_installer.h"

#include <cstdlib>

#include "core/signal_set.h"

cBaseSigMemInstaller::cBaseSigMemInstaller() {
  for (int t = 0; t < 4; ++t) {
    tableSizes_[t] = kInstallerTableSize;
    tables_[t] = new uint8_t*[kInstallerTableSize]();
    capacities_[t] = new int32_t[kInstallerTableSize]();
  }
}

cBaseSigMemInstaller::~cBaseSigMemInstaller() {
  for (int t = 0; t < 4; ++t) {
    delete[] tables_[t];
    delete[] capacities_[t];
  }
}

uint8_t* cBaseSigMemInstaller::Region(int32_t table, int32_t id) const {
  if (table < 0 || table > 3 || id < 0 || id >= tableSizes_[table]) return nullptr;
  return tables_[table][id];
}

int32_t cBaseSigMemInstaller::RegionCapacity(int32_t table, int32_t id) const {
  if (table < 0 || table > 3 || id < 0 || id >= tableSizes_[table]) return 0;
  return tables_[table][id] ? capacities_[table][id] : 0;
}

int64_t cSigMemInstaller::BlockDSpacing(int32_t n) {
  // Deeper than 2^28 points the block would no longer fit the 32-bit sizes the buffer managers
  // keep.
  if (n <= 0 || n > (1 << 28)) return 0;
  return 2 * int64_t{n} + kRegionLead;
}

cSigMemInstaller::cSigMemInstaller(int32_t memoryCapacity, uint8_t* serialBlock, int32_t serialBytes) {
  // A region holds what lies between its start and the lead of the next one. Region A's capacity
  // is that size, never the deepest function record: a deep record must not run into the
  // neighbouring channel's region.
  recordSize_ = kRegionBytes;
  defaultSize_ = kDefaultRegionBytes;

  const int64_t dSpacing = BlockDSpacing(memoryCapacity);
  blockBytes_[0] = kBlockABytes;
  blockBytes_[1] = kBlockABytes;
  blockBytes_[2] = kBlockCBytes;
  blockBytes_[3] = dSpacing > 0 ? static_cast<size_t>(4 * dSpacing + kRegionLead) : 0;
  // The blocks are large and mostly untouched: calloc takes them from fresh mappings, so pages
  // are only committed when samples are written.
  for (int b = 0; b < 4; ++b) blocks_[b] = blockBytes_[b] ? static_cast<uint8_t*>(std::calloc(blockBytes_[b], 1)) : nullptr;

  const int32_t spacing[4] = {kRegionSpacing, kRegionSpacing, kRegionSpacing, static_cast<int32_t>(dSpacing)};
  const int32_t capacity[4] = {kRegionBytes, kRegionBytes, kRegionBytes, static_cast<int32_t>(dSpacing - kRegionLead)};
  auto assign = [&](int32_t table, int32_t id, int32_t group) {
    if (blocks_[table] == nullptr) return;
    const size_t start = static_cast<size_t>(group) * static_cast<size_t>(spacing[table]) + kRegionLead;
    if (start + static_cast<size_t>(capacity[table]) > blockBytes_[table]) return;
    tables_[table][id] = blocks_[table] + start;
    capacities_[table][id] = capacity[table];
  };

  // The acquired signals by acquisition channel group: each analog channel has a region in all
  // four blocks, each digital pod one in A and B shared by its sixteen channels.
  sSignalSet acquired(kAcquiredSignalCount, kAcquiredSignalCount);
  sSignalSetIter it(acquired);
  int32_t group = 0;
  while (it.NextChannelGroup(group)) {
    if (group < 4) {
      for (int t = 0; t < 4; ++t) assign(t, group, group);
    } else {
      const int32_t first = kFirstDigitalChannel + 16 * (group - 4);
      for (int32_t id = first; id < first + 16; ++id) {
        assign(0, id, group);
        assign(1, id, group);
      }
    }
  }

  // The serial trigger signal keeps its data in its own block.
  if (serialBlock != nullptr && serialBytes > 0) {
    tables_[0][kSerialTriggerSignal] = serialBlock;
    capacities_[0][kSerialTriggerSignal] = serialBytes;
    extraRegion_ = serialBlock;
  }
}

cSigMemInstaller::~cSigMemInstaller() {
  for (int b = 0; b < 4; ++b) {
    std::free(blocks_[b]);
    std::free(spare_[b]);
  }
}

bool cSigMemInstaller::AllBlocksAllocated() const {
  for (int b = 0; b < 4; ++b)
    if (blocks_[b] == nullptr) return false;
  return true;
}

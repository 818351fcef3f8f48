// The service peeks and pokes of the debug dialog: single values and blocks in a host buffer of
// the program's own, or 32-bit words in the boards' mapped windows through the scope driver.
// Every access is checked against its space first: the host buffer's size, or the end of the
// selected region's window; what lies outside is refused and nothing is read or written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct sPeekPokeRequest {
  enum eSpace : int32_t { kHost = 0, kHardware = 1 };
  enum eOperation : int32_t { kPeek = 0, kPoke = 1, kBlockPoke = 2 };
  enum eWidth : int32_t { kByte = 0, kHalf = 1, kWord = 2 };
  int32_t space = kHost;
  int32_t operation = kPeek;
  int32_t width = kByte;  // host space only: the hardware is reached in 32-bit words
  uint32_t offset = 0;
  uint32_t data = 0;   // what a poke writes; a peek leaves what it read here
  uint32_t count = 0;  // a block poke's consecutive byte offsets from the address on
  int32_t region = 0;  // hardware space: an index of the region table
};

class cPeekPoke {
 public:
  static constexpr size_t kHostBufferBytes = 0x1000;
  // A hardware region: the board slot of a mapped window and the window's end (bytes).
  struct sRegion {
    int32_t slot;
    uint32_t windowEnd;
  };

  cPeekPoke();
  explicit cPeekPoke(std::vector<sRegion> regions);

  // True when done; false (nothing read or written) for an access outside the host buffer or
  // past the region's window end, an unknown region, operation or width, or an unmapped window.
  bool Execute(sPeekPokeRequest* request);
  // The hex digits the data field shows for an access width: 2, 4 or 8.
  static int32_t DataDigits(int32_t width);
  uint8_t* HostBuffer() { return host_.data(); }
  const std::vector<sRegion>& Regions() const { return regions_; }

 private:
  bool Host(sPeekPokeRequest* r);
  bool Hardware(sPeekPokeRequest* r);

  std::vector<uint8_t> host_;
  std::vector<sRegion> regions_;
};

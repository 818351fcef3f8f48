// The simulated instrument's lasting state, in VANTOR_ROOT/sim/<board>-<model>/:
//   display-nvram.bin  the display board's NVRAM (window 0x8C0000-0x8DD000), mapped shared into
//                      the window, so every write lands in the file; flushed each second and at
//                      close
//   acq-nvram.bin      the acquisition board's 32 K NVRAM cells, loaded at open, saved each
//                      second when they changed and at close, each time through the durable
//                      replace (plat::ReplaceFile), so that a kill at any moment leaves the old
//                      cells or the new ones whole
// A new profile starts from the factory image: every cell 0 (the marker cell too) but the
// serial number, whose ten cells start at 0x8C0044; the serial also goes to C:\scope\data\SerNum
// when that file is absent. A file of the wrong size (or a missing or unreadable acquisition
// file) is named on the standard error and restored to its size: what it held is kept, the
// cells it lacks start at 0 (torn contents are the instrument's check words' business).
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace sim {

class cAcquisitionBoard;

class cProfile {
 public:
  static constexpr uint32_t kDisplayNvramStart = 0x8C0000;
  static constexpr uint32_t kDisplayNvramEnd = 0x8DD000;
  static constexpr uint32_t kSerialCell = 0x8C0044;
  static constexpr size_t kSerialCells = 10;

  // Null with `error` set when the folder or a file cannot be had. Read-only, the profile must
  // exist: the boards start from what it holds and nothing is ever written back (a program
  // beside the instrument sees what the instrument last flushed).
  static std::unique_ptr<cProfile> Open(const std::string& folder, const std::string& serial,
                                        std::span<std::byte> displayWindow,
                                        cAcquisitionBoard& acqBoard, std::string& error,
                                        bool readOnly = false);
  ~cProfile();  // flushes
  cProfile(const cProfile&) = delete;
  cProfile& operator=(const cProfile&) = delete;

  void Flush();
  // Back to the factory image.
  void Reset();

 private:
  cProfile(std::string folder, std::string serial, std::span<std::byte> nvram,
           cAcquisitionBoard& acqBoard);
  void WriteFactoryImage();
  std::string AcqPath() const;

  std::string folder_;
  std::string serial_;
  std::span<std::byte> nvram_;  // the mapped file inside the display window
  cAcquisitionBoard& acqBoard_;
  std::vector<uint8_t> stored_;  // the acquisition cells as the file holds them (empty: unknown)
  bool storeProblemReported_ = false;
  bool readOnly_ = false;
};

}  // namespace sim

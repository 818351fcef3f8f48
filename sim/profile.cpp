#include "sim/profile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/os/vfs.h"
#include "sim/acquisition_board.h"

namespace sim {
namespace {

constexpr const char* kDisplayFile = "display-nvram.bin";
constexpr const char* kAcqFile = "acq-nvram.bin";
constexpr const char* kSerialFolder = "C:\\scope\\data";
constexpr const char* kSerialFile = "C:\\scope\\data\\SerNum";
constexpr size_t kSerialRecord = 11;  // ten characters and a terminator
constexpr size_t kDisplayNvramSize = cProfile::kDisplayNvramEnd - cProfile::kDisplayNvramStart;

}  // namespace

cProfile::cProfile(std::string folder, std::string serial, std::span<std::byte> nvram,
                   cAcquisitionBoard& acqBoard)
    : folder_(std::move(folder)), serial_(std::move(serial)), nvram_(nvram), acqBoard_(acqBoard) {}

std::unique_ptr<cProfile> cProfile::Open(const std::string& folder, const std::string& serial,
                                         std::span<std::byte> displayWindow,
                                         cAcquisitionBoard& acqBoard, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "simulated instrument profile " + folder + ": " + ec.message();
    return nullptr;
  }
  const std::string displayPath = folder + "/" + kDisplayFile;
  const bool fresh = !std::filesystem::exists(displayPath, ec);
  const int fd = ::open(displayPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = displayPath + ": " + std::strerror(errno);
    return nullptr;
  }
  // Whatever size it had, it has the NVRAM's size now.
  if (::ftruncate(fd, static_cast<off_t>(kDisplayNvramSize)) != 0) {
    error = displayPath + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  std::byte* at = displayWindow.data() + kDisplayNvramStart;
  void* p = ::mmap(at, kDisplayNvramSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) {
    error = displayPath + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<cProfile> profile(
      new cProfile(folder, serial, std::span<std::byte>(at, kDisplayNvramSize), acqBoard));
  if (fresh) {
    profile->WriteFactoryImage();
  } else {
    std::vector<uint8_t> cells(cAcquisitionBoard::kNvramCells, 0);
    std::ifstream in(profile->AcqPath(), std::ios::binary);
    in.read(reinterpret_cast<char*>(cells.data()), static_cast<std::streamsize>(cells.size()));
    acqBoard.SetNvramCells(cells);  // a short file leaves the rest 0
  }
  profile->Flush();
  return profile;
}

cProfile::~cProfile() { Flush(); }

std::string cProfile::AcqPath() const { return folder_ + "/" + kAcqFile; }

void cProfile::WriteFactoryImage() {
  std::memset(nvram_.data(), 0, nvram_.size());
  // One byte cell in the low byte of each word.
  for (size_t k = 0; k < kSerialCells; ++k) {
    const uint8_t c = k < serial_.size() ? static_cast<uint8_t>(serial_[k]) : 0;
    nvram_[kSerialCell - kDisplayNvramStart + 4 * k] = std::byte{c};
  }
  acqBoard_.SetNvramCells({});
  if (!plat::vfs::Exists(kSerialFile)) {
    std::string record(kSerialRecord, '\0');
    serial_.copy(record.data(), kSerialCells);
    plat::vfs::CreateDirectories(kSerialFolder);
    plat::vfs::ReplaceFileContents(kSerialFile, record);
  }
}

void cProfile::Flush() {
  ::msync(nvram_.data(), nvram_.size(), MS_SYNC);
  const std::vector<uint8_t> cells = acqBoard_.NvramCells();
  std::ofstream out(AcqPath(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(cells.data()), static_cast<std::streamsize>(cells.size()));
}

void cProfile::Reset() {
  WriteFactoryImage();
  Flush();
}

}  // namespace sim

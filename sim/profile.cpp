#include "sim/profile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/os/host_file.h"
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

void Say(const std::string& what) {
  std::fprintf(stderr, "vantor: simulated instrument NVRAM %s\n", what.c_str());
}

// Names a file of `have` bytes (`longer`: more than it was read) where `want` belong.
void SayWrongSize(const std::string& path, size_t have, bool longer, size_t want) {
  if (have == want && !longer) return;
  const bool shorter = have < want && !longer;
  Say(path + ": " + (longer ? "more than " : "") + std::to_string(have) + " bytes where " +
      std::to_string(want) + " belong; " +
      (shorter ? "the cells beyond them start at 0" : "the cells beyond them are dropped"));
}

// The acquisition cells of the file at `path`: what it holds, the rest 0. A file that is missing,
// unreadable or of the wrong size is named.
std::vector<uint8_t> ReadAcqCells(const std::string& path) {
  std::vector<uint8_t> cells(cAcquisitionBoard::kNvramCells, 0);
  std::string bytes;
  plat::FileProblem problem;
  // One byte past the cells tells a longer file.
  if (!plat::ReadFilePrefix(path, cells.size() + 1, &bytes, &problem)) {
    Say(problem.text + "; its cells start at 0");
    return cells;
  }
  const bool longer = bytes.size() > cells.size();
  SayWrongSize(path, longer ? cells.size() : bytes.size(), longer, cells.size());
  std::memcpy(cells.data(), bytes.data(), std::min(bytes.size(), cells.size()));
  return cells;
}

}  // namespace

namespace {
// The NVRAM is a file of its own size: a FIFO or a device in its place is refused.
bool IsRegularFd(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

cProfile::cProfile(std::string folder, std::string serial, std::span<std::byte> nvram,
                   cAcquisitionBoard& acqBoard)
    : folder_(std::move(folder)), serial_(std::move(serial)), nvram_(nvram), acqBoard_(acqBoard) {}

std::unique_ptr<cProfile> cProfile::Open(const std::string& folder, const std::string& serial,
                                         std::span<std::byte> displayWindow,
                                         cAcquisitionBoard& acqBoard, std::string& error,
                                         bool readOnly) {
  std::error_code ec;
  if (readOnly) {
    const std::string path = folder + "/" + kDisplayFile;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      error = path + ": " + std::strerror(errno);
      return nullptr;
    }
    if (!IsRegularFd(fd)) {
      error = path + ": not a regular file";
      ::close(fd);
      return nullptr;
    }
    std::byte* at = displayWindow.data() + kDisplayNvramStart;
    // A private copy: the boards may write it, the file stays as it is.
    void* p = ::mmap(at, kDisplayNvramSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
      error = path + ": " + std::strerror(errno);
      return nullptr;
    }
    std::unique_ptr<cProfile> profile(
        new cProfile(folder, serial, std::span<std::byte>(at, kDisplayNvramSize), acqBoard));
    profile->readOnly_ = true;
    acqBoard.SetNvramCells(ReadAcqCells(profile->AcqPath()));
    return profile;
  }
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "simulated instrument profile " + folder + ": " + ec.message();
    return nullptr;
  }
  const std::string displayPath = folder + "/" + kDisplayFile;
  const bool fresh = !std::filesystem::exists(displayPath, ec);
  const int fd = ::open(displayPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    error = displayPath + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!IsRegularFd(fd)) {
    error = displayPath + ": not a regular file";
    ::close(fd);
    return nullptr;
  }
  struct stat st {};
  if (!fresh && ::fstat(fd, &st) == 0)
    SayWrongSize(displayPath, static_cast<size_t>(st.st_size), false, kDisplayNvramSize);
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
    acqBoard.SetNvramCells(ReadAcqCells(profile->AcqPath()));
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
  if (readOnly_) return;
  ::msync(nvram_.data(), nvram_.size(), MS_SYNC);
  std::vector<uint8_t> cells = acqBoard_.NvramCells();
  if (cells == stored_) return;
  plat::FileProblem problem;
  const std::string_view bytes(reinterpret_cast<const char*>(cells.data()), cells.size());
  if (plat::ReplaceFile(AcqPath(), bytes, &problem)) {
    stored_ = std::move(cells);
    storeProblemReported_ = false;
    return;
  }
  // Said once until a store succeeds again; each flush tries anew.
  if (!storeProblemReported_) Say(problem.text + "; the cells are kept in memory");
  storeProblemReported_ = true;
}

void cProfile::Reset() {
  if (readOnly_) return;
  WriteFactoryImage();
  Flush();
}

}  // namespace sim

/*
 * Gives byte-cell and byte-stream access to the NVRAM in a mapped register window, and can mirror
 * that range into a file. Streams do their bounds and cursor work in the base class and reach
 * memory through ReadCell and WriteCell, while single cells load and store directly. With a store
 * attached, a cell write saves the whole range at once, but a stream write only sets a flag, which
 * a later flush or cell write acts on. The debug readers share the window pointer that
 * CreateDisplayNvRam sets and DeleteDisplayNvRam clears.
 */
#include "acquisition/nvram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/device/mmio.h"
#include "platform/os/host_file.h"
#include "platform/os/root.h"

cMonolNvRamStream* g_pNvRamStream = nullptr;
cMonolNvRamStream* g_pNvSerialStream = nullptr;
cMonolNvRam* g_pNvBankSelect = nullptr;
cMonolNvRam* g_pNvBank1Valid = nullptr;
cMonolNvRam* g_pNvBank2Valid = nullptr;
cMonolNvRam* g_pNvStartupMarker = nullptr;
cMonolNvRam* g_pNvAcqCycleByte = nullptr;

namespace {
constexpr size_t kCellStride = 4;
// The window the NVRAM objects were made over (null: none).
uint8_t* g_nvWindow = nullptr;
struct sWordReader {
  uint32_t address = kNvRamWindowStart;
  uint32_t value = 0;
};
sWordReader g_wordReaders[kNvRamWordReaders];

bool IsReader(int32_t reader) { return reader >= 0 && reader < kNvRamWordReaders; }
// The end is exclusive and the start aligned, so 0x8C0028 passes, 0x8C0029 is refused and 0x8DCFFC
// is the last cell.
bool IsCell(uint32_t address) {
  return address >= kNvRamWindowStart && address < kNvRamWindowEnd &&
         address % kCellStride == 0;
}
bool g_storeAttached = false;
// Stream cells written since the store last stored the NVRAM.
bool g_storeUnsaved = false;
bool g_saveProblemReported = false;
// While this is null SaveNvRamStore does nothing, whatever the attached flag says.
uint8_t* g_storeWindow = nullptr;
constexpr const char* kStoreFile = "sim/display_nvram.bin";

volatile uint8_t* At(uint8_t* window, uint32_t offset) { return window + offset; }
}  // namespace

// ---- streams

void cNvRamCellStream::Read(void* buffer, size_t count) {
  ReadAt(buffer, count, cursor_);
  // The cursor moves by the cells really transferred, not by `count`: in a stream of 10 cells with
  // the cursor at 8, reading 4 gives two cells and two zeros and leaves the cursor at 10.
  cursor_ += Inside(cursor_, count);
}

void cNvRamCellStream::Write(const void* data, size_t count) {
  WriteAt(data, count, cursor_);
  cursor_ += Inside(cursor_, count);
}

void cNvRamCellStream::ReadAt(void* buffer, size_t count, size_t index) {
  auto* out = static_cast<uint8_t*>(buffer);
  const size_t n = Inside(index, count);
  for (size_t i = 0; i < n; ++i) out[i] = ReadCell(index + i);
  // Zeroing the tail leaves the caller's whole buffer defined, even when `index` lies past the end
  // and no cell was read.
  if (count > n) std::memset(out + n, 0, count - n);
}

void cNvRamCellStream::WriteAt(const void* data, size_t count, size_t index) {
  const auto* in = static_cast<const uint8_t*>(data);
  const size_t n = Inside(index, count);
  for (size_t i = 0; i < n; ++i) WriteCell(index + i, in[i]);
}

// The sum wraps at 8 bits, so cells of 200 and 100 give 44. A count beyond the region is cut to
// its size.
uint8_t cNvRamCellStream::Checksum(size_t count) {
  uint8_t sum = 0;
  const size_t n = Inside(0, count);
  for (size_t k = 0; k < n; ++k) sum = static_cast<uint8_t>(sum + ReadCell(k));
  return sum;
}

// An end at or before the start makes an empty stream; without the test the negative difference
// would turn into a huge cell count. The serial range of 0x28 bytes gives 10 cells.
cMonolNvRamStream::cMonolNvRamStream(volatile uint8_t* start, volatile uint8_t* end)
    : cNvRamCellStream(end > start ? static_cast<size_t>(end - start) / kCellStride : 0),
      start_(start) {}

uint8_t cMonolNvRamStream::ReadCell(size_t k) { return plat::mmio::Load(start_ + kCellStride * k); }

void cMonolNvRamStream::WriteCell(size_t k, uint8_t value) {
  plat::mmio::Store(start_ + kCellStride * k, value);
  // Only marked here, since saving would replace the whole file once for each cell of a record.
  if (g_storeAttached) g_storeUnsaved = true;
}

void cMonolNvRamStream::Flush() {
  // The value read is dropped, as the access itself is what counts. An empty stream has no first
  // cell to read.
  if (Size() != 0) plat::mmio::Load(start_);
  if (g_storeAttached && g_storeUnsaved) SaveNvRamStore();
}

// ---- cells

void cMonolNvRam::Write(uint32_t value) {
  plat::mmio::Store(address_, static_cast<uint8_t>(value));
  // The save covers the whole range, so stream cells still waiting go into the same file as this
  // cell.
  if (g_storeAttached) SaveNvRamStore();
}

uint8_t cMonolNvRam::Read() { return plat::mmio::Load(address_); }

void cMonolNvRam::Flush() {
  plat::mmio::Load(address_);
  if (g_storeAttached && g_storeUnsaved) SaveNvRamStore();
}

// ---- the display board's objects

void CreateDisplayNvRam(uint8_t* window) {
  // Removing the old objects first prevents a leak on a second call, and means that a null window
  // leaves all the pointers null.
  DeleteDisplayNvRam();
  if (!window) return;
  g_nvWindow = window;
  g_pNvBankSelect = new cMonolNvRam(At(window, kNvBankSelectCell));
  g_pNvBank1Valid = new cMonolNvRam(At(window, kNvBank1ValidCell));
  g_pNvBank2Valid = new cMonolNvRam(At(window, kNvBank2ValidCell));
  g_pNvStartupMarker = new cMonolNvRam(At(window, kNvStartupMarkerCell));
  g_pNvAcqCycleByte = new cMonolNvRam(At(window, kNvAcqCycleCell));
  g_pNvSerialStream = new cMonolNvRamStream(At(window, kNvSerialStart), At(window, kNvSerialEnd));
  g_pNvRamStream = new cMonolNvRamStream(At(window, kNvSetupStart), At(window, kNvSetupEnd));
}

void DeleteDisplayNvRam() {
  // From here the debug readers refuse to read, though they keep their last address and value.
  g_nvWindow = nullptr;
  for (cMonolNvRam** cell : {&g_pNvBankSelect, &g_pNvBank1Valid, &g_pNvBank2Valid,
                             &g_pNvStartupMarker, &g_pNvAcqCycleByte}) {
    // Deleting a null pointer does nothing, so this may run before any creation or twice in a row.
    delete *cell;
    *cell = nullptr;
  }
  for (cMonolNvRamStream** stream : {&g_pNvSerialStream, &g_pNvRamStream}) {
    delete *stream;
    *stream = nullptr;
  }
}

// ---- the debug readers

uint32_t ReadNvRamWordAt(int32_t reader, uint32_t address) {
  if (!IsReader(reader) || !IsCell(address) || !g_nvWindow) return 0;
  g_wordReaders[reader].address = address;
  return ReadNvRamWord(reader);
}

uint32_t ReadNvRamWord(int32_t reader) {
  if (!IsReader(reader) || !g_nvWindow) return 0;
  sWordReader& r = g_wordReaders[reader];
  // A temporary cell is enough, because it owns nothing. The address needs no check: it is either
  // the window start or one that ReadNvRamWordAt accepted.
  r.value = cMonolNvRam(At(g_nvWindow, r.address)).Read();
  return r.value;
}

uint32_t GetNvRamWordAddress(int32_t reader) {
  return IsReader(reader) ? g_wordReaders[reader].address : 0;
}

uint32_t GetNvRamWordValue(int32_t reader) {
  return IsReader(reader) ? g_wordReaders[reader].value : 0;
}

// ---- the file store

void SaveNvRamStore() {
  if (!g_storeWindow) return;
  std::string bytes(kNvRamStoreSize, '\0');
  for (size_t k = 0; k < kNvRamStoreSize; ++k)
    bytes[k] =
        static_cast<char>(plat::mmio::Load(At(g_storeWindow, kNvRamWindowStart) + kCellStride * k));
  // Replaced in one step, so that a crash leaves the previous contents whole.
  const std::string path = plat::RootPath(kStoreFile);
  plat::FileProblem problem;
  if (!plat::MakeDirs(plat::RootPath("sim"))) {
    // EEXIST is passed on as ENOTDIR, so that the message tells of something in the way that is
    // not a folder.
    problem = plat::DescribeFileProblem(plat::RootPath("sim"), "cannot make the folder",
                                        errno == EEXIST ? ENOTDIR : errno);
  } else if (plat::ReplaceFile(path, bytes, &problem)) {
    // Clearing this lets the next failure be reported again after a success.
    g_saveProblemReported = false;
    g_storeUnsaved = false;
    return;
  }
  // Said once until a save succeeds again: every cell write tries anew.
  if (!g_saveProblemReported) {
    std::fprintf(stderr, "Vantor: the NVRAM could not be stored: %s.\n", problem.text.c_str());
    g_saveProblemReported = true;
  }
}

void AttachNvRamStore(uint8_t* window) {
  // Detaching saves the old window before the file is read below, so attaching the same window
  // again gets its current cells back.
  DetachNvRamStore();
  if (!window) return;
  g_storeWindow = window;
  std::string bytes;
  plat::FileProblem problem;
  if (plat::ReadFilePrefix(plat::RootPath(kStoreFile), kNvRamStoreSize, &bytes, &problem)) {
    for (size_t k = 0; k < bytes.size() && k < kNvRamStoreSize; ++k)
      plat::mmio::Store(At(window, kNvRamWindowStart) + kCellStride * k,
                        static_cast<uint8_t>(bytes[k]));
  } else if (problem.error != ENOENT) {
    // A missing file passes without a message. In either case the attach goes on, and later writes
    // try to create the file.
    std::fprintf(stderr, "Vantor: the NVRAM could not be read: %s; it starts from its defaults.\n",
                 problem.text.c_str());
  }
  g_saveProblemReported = false;
  g_storeUnsaved = false;
  g_storeAttached = true;
}

void DetachNvRamStore() {
  // The save must come before the window pointer is cleared, or nothing would be written.
  if (g_storeAttached) SaveNvRamStore();
  g_storeAttached = false;
  g_storeWindow = nullptr;
}

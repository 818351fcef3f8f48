// The frame calibration file of the calibration manager: framecal.dat, its archive copies, the
// layout description and the text dump.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "calibration/cal_layout.h"
#include "calibration/cal_mgr.h"
#include "core/block_checksum.h"
#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"

namespace {

// No family block comes near this; a longer file is not read at all.
constexpr int64_t kMaxFrameCalBytes = 1 << 20;
// The buffer handed to GetComputerName has 8 bytes more than this and starts zeroed.
constexpr size_t kComputerNameBytes = 17;
// StoredBlockPassed compares this with the header status, which StampHeader fills from
// AllCalsPassed.
constexpr int32_t kPassedStatus = 1;

// Reads a whole file of at most kMaxFrameCalBytes; false when it cannot be read whole.
bool ReadWhole(const char* path, std::vector<uint8_t>* out) {
  // The length is checked before the buffer is sized, so an empty or oversized file costs no
  // allocation. A short read also counts as failure, though `out` then keeps its new size and
  // whatever was read.
  plat::crt::File f;
  if (!f.Open(path, "rb")) return false;
  const int64_t length = f.Length();
  if (length <= 0 || length > kMaxFrameCalBytes) return false;
  out->resize(static_cast<size_t>(length));
  return f.Read(out->data(), 1, out->size()) == out->size();
}

// A name taken from outside into a file name: anything that could change the path becomes '_'.
std::string FileNamePart(const char* text) {
  // A null text gives an empty part. For example "A/B:1" becomes "A_B_1", while blanks stay. The
  // cast to unsigned char keeps bytes from 0x80 up, which a signed char would place below the
  // blank.
  std::string s = text ? text : "";
  for (char& c : s)
    if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
        c == '>' || c == '|' || static_cast<unsigned char>(c) < ' ')
      c = '_';
  return s;
}

}  // namespace

// Replaces any earlier layout, so its entries and references to it are gone and the fields must be
// described again. The second block is set here because DescribeSecondField refuses fields while
// no second block is known.
cCalLayout& cCalMgr::NewLayout() {
  layout_ = std::make_unique<cCalLayout>(block_, static_cast<uint32_t>(blockLength_));
  if (extra_) layout_->SetSecondBlock(extra_, extraLength_);
  return *layout_;
}

// Null or a zero length is the way to ask for the defaults. The checksum is tested first, so
// Validate is only asked about bytes that sum to 0.
int32_t cCalMgr::LoadFrameCal(const void* stored, size_t length) {
  // A block is taken only whole: its bytes sum to 0 (as every save leaves them) and the family
  // knows its revision and length.
  const bool taken = stored && length > 0 && ChecksumIsZero(stored, length) &&
                     Validate(stored, static_cast<int32_t>(length));
  if (!taken) SetDefaultsAll();
  // Runs on both paths, so defaults are applied just as a stored block is.
  Apply();
  return taken ? 1 : 0;
}

// A file that is absent, too long, damaged or of another revision ends the same way: defaults in
// use and the message shown. The result is 1 in each case, so it does not tell which happened.
int32_t cCalMgr::ReadFrameCal() {
  std::vector<uint8_t> bytes;
  const bool read = ReadWhole(kFrameCalFile, &bytes);
  if (!LoadFrameCal(read ? bytes.data() : nullptr, bytes.size()))
    ShowUserMessage(kNotCalibratedMessage);
  return 1;
}

// The order matters: the checksum covers the whole block, so it comes after every other change,
// including those BeforeSave makes. A later edit of the block needs a new stamp before it is
// stored.
void cCalMgr::StampHeader() {
  sFrameCalHeader* h = Header();
  if (!h) return;
  GetCurrentDate(&h->date);
  h->temperature = GetCurrentTemperature();
  // Clearing first removes the tail of a longer earlier text and leaves the terminator, since the
  // copy stops one byte short of the field.
  std::memset(h->swRev, 0, sizeof h->swRev);
  std::strncpy(h->swRev, GetRevisionText(), sizeof h->swRev - 1);
  h->status = AllCalsPassed();
  BeforeSave();
  SetBlockChecksum(block_, &h->checkSum, blockLength_);
}

int32_t cCalMgr::SaveFrameCal() {
  if (!block_) return 0;
  StampHeader();
  plat::vfs::CreateDirectories(kCalFolder);
  std::string problem;
  if (!plat::vfs::ReplaceFileContents(
          kFrameCalFile, std::string_view(static_cast<const char*>(block_), blockLength_),
          &problem)) {
    std::fprintf(stderr, "Vantor: the frame calibration could not be stored: %s\n",
                 problem.c_str());
    return 0;
  }
  // Reached only once the main file is stored; a failed archive copy does not change the result.
  WriteArchive();
  return 1;
}

// The archive holds a 4-byte total, the block, then the extra data if there is any. The total
// leaves itself out: a block of 1000 bytes with 200 extra gives 1200 in a file of 1204 bytes.
int32_t cCalMgr::WriteArchive() {
  if (!block_) return 0;
  char computer[kComputerNameBytes + 8] = {};
  g_InstrumentInfo.GetComputerName(computer);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[64];
  std::strftime(date, sizeof date, "%Y%B%d", &local);
  char path[512];
  // The clock's seconds at the end of the name keep several saves of one day apart. The revision
  // and computer name are cleaned because either could hold a character that changes the path.
  std::snprintf(path, sizeof path, "%s\\%s %s %s %d.stat", kCalFolder,
                FileNamePart(GetRevisionText()).c_str(), FileNamePart(computer).c_str(), date,
                static_cast<int32_t>(now));
  std::string out;
  const int32_t total = static_cast<int32_t>(blockLength_ + extraLength_);
  out.append(reinterpret_cast<const char*>(&total), sizeof total);
  out.append(static_cast<const char*>(block_), blockLength_);
  if (extra_) out.append(static_cast<const char*>(extra_), extraLength_);
  return plat::vfs::ReplaceFileContents(path, out) ? 1 : 0;
}

// The block in memory is the reference: the file must match its length and revision as well as sum
// to 0. `stored` may be null and is written only on success.
bool cCalMgr::StoredBlockValid(sFrameCalHeader* stored) const {
  std::vector<uint8_t> bytes;
  if (!block_ || !ReadWhole(kFrameCalFile, &bytes) || bytes.size() != blockLength_) return false;
  if (!ChecksumIsZero(bytes.data(), bytes.size())) return false;
  sFrameCalHeader header;
  // Copied out because the byte buffer is not a header object.
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.rev != Header()->rev || header.nBytes != static_cast<int32_t>(blockLength_))
    return false;
  if (stored) *stored = header;
  return true;
}

// Reads and checks the file again at each call; a valid file with any status other than 1 gives
// false.
bool cCalMgr::StoredBlockPassed() const {
  sFrameCalHeader stored;
  return StoredBlockValid(&stored) && stored.status == kPassedStatus;
}

// The entries keep addresses in the live block, and their order here sets the order of the dump
// lines, which are read back by position. Does nothing until NewLayout has made a layout.
void cCalMgr::DescribeHeader() {
  if (!layout_ || !Header()) return;
  cCalLayout& l = *layout_;
  sFrameCalHeader& h = *Header();
  l.DescribeField(&h.nBytes, kCalFieldInt32c, "HDR: NBYTES");
  l.DescribeField(&h.checkSum, kCalFieldUInt16, "HDR: CheckSum");
  l.DescribeField(&h.status, kCalFieldInt32c, "HDR: Status");
  l.DescribeField(&h.rev, kCalFieldUInt8, "HDR: Rev");
  l.DescribeField(&h.edition, kCalFieldUInt8, "HDR: Edition");
  l.DescribeField(&h.frameModel, kCalFieldInt32c, "HDR: Frame Model");
  l.DescribeBytes(h.swRev, sizeof h.swRev, "HDR: SW Rev");
  l.DescribeField(&h.temperature, kCalFieldFloat, "HDR: Temperature");
  l.DescribeDate(h.date, "HDR:DATE: ");
  l.DescribeBytes(h.label, sizeof h.label, "HDR: Label");
  l.DescribeField(&h.mainCalTime, kCalFieldInt32c, "HDR: MainCalTime");
  for (int32_t i = 0; i < 4; ++i)
    l.DescribeField(&h.slotRefTime[i], kCalFieldInt32c, "HDR: SlotRefTime [%d]", i);
  for (int32_t i = 0; i < 4; ++i)
    l.DescribeField(&h.slotCalTime[i], kCalFieldInt32c, "HDR: SlotCalTime [%d]", i);
  l.DescribeField(&h.secondaryCalTime, kCalFieldInt32c, "HDR: SecondaryCalTime");
}

// All statuses come before all names. Channel statuses run through the four channels of one step
// before the next step.
void cCalMgr::DescribeCalStatus() {
  if (!layout_ || !status_) return;
  cCalLayout& l = *layout_;
  sCalStatusBlock& s = *status_;
  for (int32_t i = 0; i < sCalStatusBlock::kMainSteps; ++i)
    l.DescribeField(&s.mainStatus[i], kCalFieldInt32c, "CalStatus: Main [Cal %d]", i);
  for (int32_t i = 0; i < sCalStatusBlock::kChannelSteps; ++i)
    for (int32_t c = 0; c < 4; ++c)
      l.DescribeField(&s.channelStatus[i][c], kCalFieldInt32c,
                      "CalStatus: Channel [Cal %d][Chan %d]", i, c);
  for (int32_t i = 0; i < sCalStatusBlock::kSecondarySteps; ++i)
    l.DescribeField(&s.secondaryStatus[i], kCalFieldInt32c, "CalStatus: Secondary [Cal %d]", i);
  for (int32_t i = 0; i < sCalStatusBlock::kMainSteps; ++i)
    l.DescribeBytes(s.mainNames[i], sCalStatusBlock::kNameChars, "CalStatus: Main String [Cal %d]",
                    i);
  for (int32_t i = 0; i < sCalStatusBlock::kChannelSteps; ++i)
    l.DescribeBytes(s.channelNames[i], sCalStatusBlock::kNameChars,
                    "CalStatus: Channel String [Cal %d]", i);
  for (int32_t i = 0; i < sCalStatusBlock::kSecondarySteps; ++i)
    l.DescribeBytes(s.secondaryNames[i], sCalStatusBlock::kNameChars,
                    "CalStatus: Secondary String [Cal %d]", i);
}

// The first call builds the layout through DescribeCalBlock; later calls reuse it. Callers test
// the pointer because it can still be null afterwards.
cCalLayout* cCalMgr::GetLayout() {
  if (!layout_) DescribeCalBlock();
  return layout_.get();
}

void cCalMgr::ExportLayout() {
  if (cCalLayout* layout = GetLayout()) layout->ExportDef(kCalFolder);
}

int32_t cCalMgr::WriteTextDump() {
  if (cCalLayout* layout = GetLayout()) layout->WriteText(kTextDumpFile);
  return 1;
}

// 0 means either no layout or a dump that was refused. Accepted values go into the block only;
// Apply and StampHeader are not called here.
int32_t cCalMgr::ReadTextDump() {
  cCalLayout* layout = GetLayout();
  return layout ? layout->ReadText(kTextDumpFile) : 0;
}

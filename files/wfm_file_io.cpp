/*
 * Moves one signal between its buffers and a waveform file. A save pauses the acquisition, picks
 * an index range, copies samples, x values and derivation into an sWfmFileImage, corrects the
 * header to that range and hands the image to WriteFile, which encodes it and replaces the target.
 * A load parses the file into such an image and only then looks up the signal, fills its buffers,
 * applies the header and rebuilds the display. The colour-grade database takes its own path both
 * ways, since its cells are stored whole and must match the size of the database present.
 */
#include "files/wfm_file_io.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/analysis_requests.h"
#include "core/file_utils.h"
#include "core/signal_set.h"
#include "core/user_messages.h"
#include "files/record_samples.h"
#include "files/save_preparation.h"
#include "files/waveform_memories.h"
#include "files/wfm_file_format.h"
#include "platform/os/file.h"
#include "platform/os/vfs.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/settings_bracket.h"
#include "signals/data_desc.h"
#include "signals/data_format.h"
#include "signals/derived_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr int32_t kMessageLoading = 19;
constexpr int32_t kMessageSaving = 20;
constexpr int32_t kWfmFileIoMessageDataNotValid = 41;
constexpr int32_t kMessageCannotSave = 54;
constexpr int32_t kMessageFileNotFound = 105;
constexpr int32_t kWfmFileIoKindVersus = 4;
constexpr int32_t kWfmFileIoKindDatabase = 7;
constexpr int32_t kFrontPanelStop = 1;      // (43, 1)
constexpr int32_t kColourGradeDisplay = 7;  // (24, 7)
constexpr int32_t kWfmFileIoUpdateUpToGroup = 44;
constexpr int32_t kProgressBar = 0;
constexpr int32_t kProgressRemove = 1;
constexpr int32_t kWfmFileIoAuxRecord = 5;
constexpr uint32_t kEstimateOverhead = 238;
constexpr int32_t kMemoryDerivedWord = 7;  // the derivation word at byte 28
constexpr uint32_t kFlagOwnDerivation = 0x10000;

cScopeSignal* SignalOf(int32_t id) { return g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr; }

// A byte source over an open file.
class cFileSource : public cWfmByteSource {
 public:
  // The length is taken once, and one that is negative or zero counts as an empty file, which
  // ReadWfmFile reports as truncated. The file must outlive this source, which holds only a
  // reference.
  explicit cFileSource(plat::crt::File& file) : file_(file) {
    const int64_t length = file.Length();
    length_ = length > 0 ? static_cast<uint64_t>(length) : 0;
  }
  size_t Read(void* to, size_t count) override {
    const size_t n = file_.Read(to, 1, count);
    read_ += n;
    return n;
  }
  // Read does not clamp, so a file that grows while it is read could take read_ past length_; the
  // test keeps the unsigned difference from wrapping.
  uint64_t Remaining() const override { return read_ < length_ ? length_ - read_ : 0; }

 private:
  plat::crt::File& file_;
  uint64_t length_ = 0;
  uint64_t read_ = 0;
};

bool TakeXBlock(const cScopeSignal& s, int32_t first, int64_t points, int32_t xWidth, std::vector<uint8_t>& out) {
  const cSignalBufferMgr* mgr = s.GetBufferMgr();
  const uint8_t* base = mgr ? mgr->GetTypedBuffer(kWfmFileIoAuxRecord) : nullptr;
  // Offsets are in bytes and 64-bit: first 100, 50 points and width 2 take bytes 200 to 299 and
  // need a capacity of at least 300.
  const int64_t bytes = points * xWidth;
  if (base == nullptr ||
      (int64_t{first} * xWidth + bytes) > mgr->GetTypedCapacity(kWfmFileIoAuxRecord))
    return false;
  out.assign(base + int64_t{first} * xWidth, base + int64_t{first} * xWidth + bytes);
  return true;
}

void RemoveProgress(bool show) {
  if (show) ShowProgressMessage(kMessageSaving, kProgressRemove);
}

// The bytes of the colour-grade database's hit cells ((columns + 1) x rows 32-bit cells); 0 when
// there is no database record.
uint64_t DatabaseCellBytes() {
  const cDatabaseSignal* db = g_pSignalMgr ? g_pSignalMgr->Database() : nullptr;
  if (db == nullptr || db->Columns() <= 0 || db->Rows() <= 0) return 0;
  // For 500 columns and 200 rows this is 501 x 200 x 4 = 400800 bytes, multiplied in 64 bits.
  return (static_cast<uint64_t>(db->Columns()) + 1) * static_cast<uint64_t>(db->Rows()) *
         sizeof(uint32_t);
}

const uint8_t* DatabaseCells(const cDatabaseSignal& db, uint64_t bytes) {
  const cSignalBufferMgr* mgr = db.GetBufferMgr();
  if (mgr == nullptr || bytes == 0 || static_cast<uint64_t>(mgr->GetTypedCapacity(kMainRecord)) < bytes)
    return nullptr;
  return mgr->GetTypedBuffer(kMainRecord);
}

uint16_t WriteFile(sWfmFileImage& file, std::string_view path, uint64_t estimate, bool show) {
  if (const int code = CheckDiskSpace(path, estimate); code != kFileOk) {
    if (show) ShowUserMessage(code);
    return static_cast<uint16_t>(code);
  }
  if (show) ShowProgressMessage(kMessageSaving, kProgressBar);
  const std::string bytes = EncodeWfmFile(file);
  const bool written = plat::vfs::ReplaceFileContents(path, bytes);
  RemoveProgress(show);
  return written ? kWfmSaveOk : kWfmSaveWriteFailed;
}

// The colour-grade database is saved whole: its header and every hit cell.
uint16_t SaveDatabaseFile(const cDatabaseSignal& db, std::string_view path, bool show) {
  const uint64_t bytes = DatabaseCellBytes();
  const uint8_t* cells = DatabaseCells(db, bytes);
  if (cells == nullptr) {
    ShowUserMessage(kWfmFileIoMessageDataNotValid);
    return kWfmSaveNoData;
  }
  sWfmFileImage file;
  file.fileKind = kWfmFileKindDatabase;
  db.BuildWfmHeader(file.image.header, 0);
  // Set after BuildWfmHeader has filled the header, because ReadDatabaseBody takes a file of kind
  // 7 only.
  file.image.header.kind = kWfmFileIoKindDatabase;
  file.image.sampleWidth = sizeof(uint32_t);
  file.image.derivation = db.GetDerivation();
  file.data.assign(cells, cells + bytes);
  return WriteFile(file, path, bytes + kEstimateOverhead, show);
}

// Loading a database stops the acquisition and switches the colour-grade display on first.
void PrepareDatabaseLoad() {
  // These steps can change the database, which is why the caller asks DatabaseCellBytes again
  // afterwards.
  PressControlById(kGroupRunActions, kFrontPanelStop);
  SetControlIntById(kGroupDisplay, kColourGradeDisplay, 1);
  UpdateControls(0, kWfmFileIoUpdateUpToGroup);
  AnalysisNeighbours().ResetAnalyzer(1);
}

}  // namespace

uint16_t SaveWaveformFile(int32_t range, int32_t id, std::string_view path, bool show) {
  if (id == -1) return kWfmSaveNoData;
  PauseAcquisition();
  cScopeSignal* s = SignalOf(id);
  if (s == nullptr || s->GetAcquiredDataCount() == 0 || s->GetValidFlag() == 0) {
    ShowUserMessage(kWfmFileIoMessageDataNotValid);
    return kWfmSaveNoData;
  }
  const int32_t kind = s->GetKind(kContextCurrent);
  if (kind == kWfmFileIoKindVersus) {
    ShowUserMessage(kMessageCannotSave);
    return kWfmSaveBadKind;
  }

  // The range plays no part for a database, and it must branch off before the sample code below,
  // which works with points and not with cells.
  if (const auto* db = dynamic_cast<const cDatabaseSignal*>(s)) return SaveDatabaseFile(*db, path, show);

  // Held in a local until the function returns, so it spans the window lookup, the header build
  // and the copies.
  const cSavePreparation prepared(*s, range);
  // The index range: the whole record, or the shown part widened by a point on each side.
  const int32_t recordLast = s->GetLastIndex(kContextCurrent);
  int32_t first = 0;
  int32_t last = recordLast;
  if (range == 1 || range == 2) {
    const cWindowSig* ws = s->GetWindowSig(range - 1);
    if (ws == nullptr || ws->ShownPointCount() <= 0) {
      ShowUserMessage(kWfmFileIoMessageDataNotValid);
      return kWfmSaveNoData;
    }
    // With 50 points shown from index 100 (100 to 149) this gives 99 to 150; at either end of the
    // record the extra point is dropped.
    first = ws->FirstShown() > 0 ? ws->FirstShown() - 1 : 0;
    last = ws->FirstShown() + ws->ShownPointCount();
    if (last > recordLast) last = recordLast;
  }

  sWfmFileImage file;
  file.fileKind = kWfmFileKindRecord;
  if (!TakeSamples(*s, first, last, file.data, file.image.sampleWidth)) {
    ShowUserMessage(kWfmFileIoMessageDataNotValid);
    return kWfmSaveNoData;
  }
  const int32_t points = last - first + 1;
  sWfmHeaderBlock& h = file.image.header;
  s->BuildWfmHeader(h, range);
  h.verticalFormat = file.image.sampleWidth == 4 ? kWfmFormatCode32 : MapWfmFormatCode(h.verticalFormat);
  if (h.verticalFormat == 0) h.verticalFormat = 1;  // 8-bit codes are written as 16-bit ones
  // ReadWfmFile wants the last index here and the same value in both horizontal records, or it
  // refuses the file.
  h.verticalCount = points - 1;
  // With first 99, an interval of 1 ns and an origin of -1 us, the cut record starts at -901 ns; a
  // whole record keeps the header's own value.
  const double firstX = first * s->GetSampleInterval(kContextCurrent) + s->GetSampleOrigin(kContextCurrent);
  for (sWfmHorizontalRecord& r : h.horizontal) {
    r.pointCount = points - 1;
    r.formatCode = MapWfmFormatCode(r.formatCode);
    if (range == 1 || range == 2) r.firstX = firstX;
  }
  // The x format codes were mapped in the loop above, so the width used here is the one the reader
  // will work out from the file.
  if (WfmHasXBlock(kind, h.operatorKind) &&
      !TakeXBlock(*s, first, points, WfmXWidth(kind, h.horizontal[0].formatCode), file.xBlock)) {
    ShowUserMessage(kWfmFileIoMessageDataNotValid);
    return kWfmSaveNoData;
  }
  if (const auto* derived = dynamic_cast<const cDerivedSignal*>(s)) file.image.derivation = derived->GetDerivation();

  const uint64_t estimate = uint64_t{static_cast<uint32_t>(points)} * 2 + kEstimateOverhead + file.xBlock.size();
  return WriteFile(file, path, estimate, show);
}

uint16_t LoadWaveformFile(int32_t id, std::string_view path, bool show, int32_t flag) {
  PauseAcquisition();
  if (show) ShowProgressMessage(kMessageLoading, kProgressBar);
  auto fail = [show](int32_t message) {
    if (show) {
      ShowProgressMessage(kMessageLoading, kProgressRemove);
      ShowUserMessage(message);
    }
    return kWfmLoadFailed;
  };
  sWfmFileImage file;
  // Opens the file anew on each call, so a second parse starts at the first byte; opened tells a
  // file that could not be opened from one that fails a check.
  const auto parse = [&path, &file](uint64_t databaseBytes, bool& opened) {
    FileHandle handle = OpenFileForReadInDir(path);
    opened = static_cast<bool>(handle);
    if (!handle) return kWfmReadTruncated;
    cFileSource source(*handle);
    return ReadWfmFile(source, kWfmMaxFilePoints, file, databaseBytes);
  };
  bool opened = false;
  eWfmReadError error = parse(DatabaseCellBytes(), opened);
  if (!opened) {
    if (show) {
      ShowProgressMessage(kMessageLoading, kProgressRemove);
      ShowUserMessageWith(kMessageFileNotFound, std::string(path).c_str(), -1);
    }
    return kWfmLoadFailed;
  }
  // Unsupported and bad size may only mean that there is no database yet or one of another size,
  // so they lead to a second parse and not to a refusal. Row id plays no part in this branch.
  if (file.fileKind == kWfmFileKindDatabase && (error == kWfmReadOk || error == kWfmReadUnsupported ||
                                                error == kWfmReadBadSize)) {
    // A database file always goes into the database: the acquisition stops and the colour-grade
    // display comes on first, and the file is checked against the database that leaves.
    PrepareDatabaseLoad();
    const uint64_t cellBytes = DatabaseCellBytes();
    error = parse(cellBytes, opened);
    if (error != kWfmReadOk) return fail(WfmReadErrorMessage(error));
    // A database file passes only with a non-zero cell count, and DatabaseCellBytes gives one only
    // when the manager and its database exist, so neither pointer is null here.
    cDatabaseSignal* db = g_pSignalMgr->Database();
    if (db->ApplyWfmHeader(file.image.header) != kWfmHeaderOk)
      return fail(kWfmFileIoMessageDataNotValid);
    std::memcpy(db->GetBufferMgr()->GetTypedBuffer(kMainRecord), file.data.data(), file.data.size());
    db->SetDerivation(file.image.derivation);
    db->RecreateDisplay();
    if (show) ShowProgressMessage(kMessageLoading, kProgressRemove);
    ShowLoadedMemory(true, flag);
    return kWfmLoadOk;
  }
  if (error != kWfmReadOk) return fail(WfmReadErrorMessage(error));
  cScopeSignal* s = SignalOf(id);
  cSignalBufferMgr* mgr = s ? s->GetBufferMgr() : nullptr;
  if (mgr == nullptr) return fail(kWfmFileIoMessageDataNotValid);

  // Everything is checked: the signal takes the file.
  if (!mgr->AllocTypedBuffer(2, static_cast<int32_t>(file.data.size())) ||
      (!file.xBlock.empty() &&
       !mgr->AllocTypedBuffer(kWfmFileIoAuxRecord, static_cast<int32_t>(file.xBlock.size()))))
    return fail(kWfmFileIoMessageDataNotValid);
  // The samples sit in typed buffer 2, and the alias lets code that reads the main record find
  // them there without a second copy.
  std::memcpy(mgr->GetTypedBuffer(2), file.data.data(), file.data.size());
  mgr->AliasTypedBuffer(2, kMainRecord);
  if (!file.xBlock.empty())
    std::memcpy(mgr->GetTypedBuffer(kWfmFileIoAuxRecord), file.xBlock.data(), file.xBlock.size());
  if (s->ApplyWfmHeader(file.image.header) != kWfmHeaderOk)
    return fail(kWfmFileIoMessageDataNotValid);
  // A stored record is complete: it counts as the acquisitions it was made of, so that the
  // measurements and the display take it as a finished record and not one still to come.
  s->SetAcquisitionCount(std::max(1, s->GetAveragingCount(kContextCurrent)));
  const bool memory = id >= kFirstMemory && id < kFirstMemory + kMemoryCount;
  if (auto* derived = dynamic_cast<cDerivedSignal*>(s)) {
    derived->SetDerivation(file.image.derivation);
    // Only a memory whose stored derivation has a non-zero word 7 loses this flag bit; the mask
    // leaves its other flags as they were.
    if (memory && file.image.derivation.words[kMemoryDerivedWord] != 0)
      s->SetSignalFlags(s->GetSignalFlags(kContextCurrent) & ~kFlagOwnDerivation, kContextCurrent);
  }
  // Comes after the samples, header, acquisition count and derivation are in place, so that the
  // display is built from finished data.
  s->RecreateDisplay();
  if (show) ShowProgressMessage(kMessageLoading, kProgressRemove);
  if (memory) {
    SetCurrentMemory(id - kFirstMemory);
    ShowLoadedMemory(false, flag);
  }
  return kWfmLoadOk;
}

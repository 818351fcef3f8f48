// The DISK tree and the waveform memories' load: the disk directory, folders made and removed,
// files copied and read back whole, waveforms and setups stored and loaded. Every name a client
// gives passes the user-folder check before anything is read, written or deleted.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/file_utils.h"
#include "core/options.h"
#include "core/user_messages.h"
#include "files/waveform_memories.h"
#include "files/waveform_transfer.h"
#include "files/wfm_file_io.h"
#include "files/wfm_text_export.h"
#include "files/wfm_text_import.h"
#include "platform/os/vfs.h"
#include "platform/os/wintypes.h"
#include "remote/command_set.h"
#include "remote/commands/command_params.h"
#include "remote/commands/disk_directory.h"
#include "remote/commands/file_block.h"
#include "remote/commands/instrument_neighbours.h"
#include "remote/commands/setting_support.h"
#include "remote/commands/waveform_handlers.h"
#include "remote/commands/waveform_sources.h"
#include "remote/control_handlers.h"
#include "remote/dir_listing.h"
#include "remote/lang/pxl_output.h"
#include "remote/lang/pxl_param.h"
#include "remote/lang/pxl_parser.h"
#include "remote/remote_support.h"
#include "remote/reply.h"
#include "remote/source_mappers.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/memory_controls.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"

namespace {

// Carries out remote file commands: a handler takes a name from its parameters, passes it through
// Allowed and then calls the file system or the waveform and setup routines. Handlers that select
// the disk directory do so before that check, because relative names depend on it. File system
// failures are shown as user messages or reported as events while the handler returns 0; other
// statuses come from unsuitable parameters and from loads and exports. The directory listing is
// kept in one static record while the reply machinery draws it out in pieces. DiskHandlers ties
// function codes, parameter lists and handlers together.
constexpr uint32_t kCodeDelete = 140, kCodeCopy = 141, kCodeDirectory = 142, kCodePwd = 143,
                   kCodeCdir = 144, kCodeMdir = 145, kCodeLoad = 146, kCodeMultiStore = 147,
                   kCodeStore = 148,
                   kCodeGetFile = 149, kCodeScreenImage = 150, kCodeMemoryLoad = 550;

// "File name error" (-257 in the error queue).
constexpr int32_t kEventFileNameError = 104;
constexpr int32_t kMessageFileNotFound = 105;
// Returned as a status by LoadMemory, whereas FileNameError reports the same number as an event
// and returns 0.
constexpr pxl_status kStatusFileNameError = 104;
// A parameter the chosen format does not take.
constexpr pxl_status kStatusParameterNotAllowed = -38;

// Counts the terminating zero as Windows paths do, so the longest full name that Allowed lets
// through has 259 characters.
constexpr size_t kMaxPath = 260;
constexpr const char kRootFolder[] = "c:\\scope\\data";

// Source and destination values.
constexpr int32_t kFirstMemorySignal = 40;
// A memory's value less 40 is its index from 0, the form that the memory controls and the text
// import take: WMEM3 is 42 and index 2.
constexpr int32_t kLastMemorySignal = 43;
// Setup values less 60 give the register number, with 0 standing for the current setup: SETUP3 is
// 63 and register 3. Memories and setups share one number range without overlapping, so a single
// choice parameter can carry either.
constexpr int32_t kSetupCurrent = 60;
constexpr int32_t kLastSetupRegister = 69;
constexpr const char kSetupWords[] =
    "SETup 60,SETUP0 60,SET0 60,SETUP1 61,SET1 61,SETUP2 62,SET2 62,SETUP3 63,SET3 63,SETUP4 64,"
    "SET4 64,SETUP5 65,SET5 65,SETUP6 66,SET6 66,SETUP7 67,SET7 67,SETUP8 68,SET8 68,SETUP9 69,"
    "SET9 69";
constexpr const char kMemoryWords[] =
    "WMEM1 40,WMEMORY1 40,WMEM2 41,WMEMORY2 41,WMEM3 42,WMEMORY3 42,WMEM4 43,WMEMORY4 43";

// STORe's format choices.
constexpr int32_t kStoreText = 0;
// These numbers must match the style keywords in the STORe entry of DiskHandlers.
constexpr int32_t kStoreVerbose = 0, kStoreYValues = 1, kStoreXYPairs = 2, kStoreTsv = 3,
                  kStoreCsv = 4;
// The text export's forms.
constexpr int32_t kExportText = 1, kExportCsv = 2, kExportTsv = 3;
// Means "no limit given" for both start and size. Store refuses given values below 1, so a client
// cannot send this one.
constexpr int32_t kWholeRecordPoints = -1;
// The text export's source that stands for every displayed signal, one column each.
constexpr int32_t kEveryShownSource = 55;
// The loads' option: take the file's settings along.
constexpr int32_t kLoadWithSettings = 1;

// A parameter that is missing or has no text gives an empty string, so handlers can go on without
// a null check. The length comes from the parameter and not from a terminator.
std::string StringOf(const sPxlParam* p) {
  return p && p->text ? std::string(p->text, p->length) : std::string();
}

bool IsSetupValue(int32_t v) { return v >= kSetupCurrent && v <= kLastSetupRegister; }

void ShowWithName(int32_t message, const std::string& name) {
  ShowUserMessageWith(message, name.c_str(), -1);
}

// The last system error shown as its message with the name.
void ShowSystemError(const std::string& name) {
  // Reads the error of the latest system call, so it has to run directly after the failing one;
  // another file call in between could replace the code.
  ShowWithName(MapWin32Error(plat::GetLastError()), name);
}

// A name from outside checked against the user folders (message 113 with the name); a name too
// long for a path, or not one at all, is a file name error.
bool Allowed(const std::string& name) {
  // There are two kinds of refusal: a name that cannot be expanded or is too long reports an
  // event, while a status from CheckPathAllowed is itself the number of the message shown. Either
  // way the client has been told, so callers simply return 0.
  std::string full;
  if (!plat::vfs::FullPathName(name, full) || full.size() >= kMaxPath) {
    ReportEvent(kEventFileNameError);
    return false;
  }
  const int status = CheckPathAllowed(name);
  if (status == 0) return true;
  ShowWithName(status, name);
  return false;
}

// Only the name is raised to upper case, so `ending` must be given in upper case already:
// "run.Set" matches ".SET" but would not match ".set".
bool EndsWithNoCase(const std::string& name, const char* ending) {
  const std::string e = ending;
  if (name.size() < e.size()) return false;
  for (size_t i = 0; i < e.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(name[name.size() - e.size() + i])) != e[i])
      return false;
  return true;
}

// The name with ".<extension>" appended when its last component has none.
std::string WithDefaultExtension(const std::string& name, const char* extension) {
  // Only a dot after the last separator counts. "c:\run.1\trace" has its dot in the folder name
  // and becomes "c:\run.1\trace.wfm", while "trace.csv" stays as it is, even when another
  // extension was expected; the callers test the ending afterwards.
  const size_t slash = name.find_last_of("\\/:");
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name;
  return name + "." + extension;
}

pxl_status FileNameError() {
  ReportEvent(kEventFileNameError);
  return 0;
}

// ---- directories ----------------------------------------------------------------------------

pxl_status ChangeDirectory(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const sPxlParam* p = ParamAt(cmd, 0);
  // The keyword ROOT arrives as an enum parameter and stands for the data folder; anything else is
  // taken as a path. Both go through the same check.
  const std::string folder = p && p->type == PXL_PARAM_ENUM ? kRootFolder : StringOf(p);
  if (!Allowed(folder)) return 0;
  if (!SetDiskDirectory(folder)) ShowSystemError(folder);
  return 0;
}

pxl_status QueryPwd(sPxlParser* c, const sPxlCommand*, const char** reply) {
  return ReplyText(c, reply, DiskDirectoryText().c_str());
}

pxl_status MakeDirectory(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const std::string name = StringOf(ParamAt(cmd, 0));
  // A relative name has no meaning until a disk directory has been set, so it is turned down with
  // a message before anything is selected or created.
  if (!DiskDirectorySet() && !IsAbsolutePath(name)) {
    ShowWithName(kFileErrDirNotSupported, name);
    return 0;
  }
  SelectDiskDirectory(kFileTypeNone);
  if (!Allowed(name)) return 0;
  if (!plat::vfs::CreateDirectory(name)) ShowSystemError(name);
  return 0;
}

// ---- delete, copy, read -------------------------------------------------------------------------

pxl_status Delete(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const std::string name = StringOf(ParamAt(cmd, 0));
  if (!Allowed(name)) return 0;
  // Tested first so that a missing name gets the "not found" message and not one mapped from a
  // system error.
  if (!plat::vfs::Exists(name)) {
    ShowWithName(kMessageFileNotFound, name);
    return 0;
  }
  const bool done =
      plat::vfs::IsDirectory(name) ? plat::vfs::RemoveDirectory(name) : plat::vfs::DeleteFile(name);
  if (!done) ShowSystemError(name);
  return 0;
}

pxl_status Copy(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const std::string from = StringOf(ParamAt(cmd, 0));
  const std::string to = StringOf(ParamAt(cmd, 1));
  // Both names must pass before the copy starts. If the source is refused, the destination is not
  // examined, and the client sees one message.
  if (!Allowed(from) || !Allowed(to)) return 0;
  if (!plat::vfs::CopyFile(from, to, false)) ShowSystemError(from);
  return 0;
}

pxl_status QueryGetFile(sPxlParser* c, const sPxlCommand* cmd, sStreamedBlockReply* reply) {
  const std::string name = StringOf(ParamAt(cmd, 0));
  std::vector<uint8_t> block;
  // A refused name has already been reported by Allowed and skips the read, leaving the block
  // empty. A failed read clears whatever was read so far. An empty file ends up the same way, so
  // the client always gets a block with at least one byte.
  if (Allowed(name) && !ReadWholeFile(name, &block)) {
    ShowWithName(kMessageFileNotFound, name);
    block.clear();
  }
  // A file that cannot be sent is one zero byte.
  if (block.empty() || block.size() > UINT32_MAX) block.assign(1, 0);
  return ReplyWithBlock(c, reply, std::move(block));
}

// ---- listing ----------------------------------------------------------------------------------

// The listing reply: the count line after the header, then the lines, kept until the reply has
// gone.
struct sListingReply {
  std::string header;
  std::string text;
  // How many characters of `text` have gone out already; it is the only progress kept between two
  // calls of ProduceListing.
  size_t sent = 0;
};
// The reply holds a pointer into this record's header and the producer reads its text after the
// handler has returned, so the record must outlive the call. A new directory query overwrites it.
sListingReply& ListingReply() {
  static sListingReply reply;
  return reply;
}

// Called again until it returns 1. It copies what fits, moves the caller's cursor on and remembers
// the position: 1000 characters with room for 400 go out as 400, 400 and 200, returning 0, 0 and
// 1.
int32_t ProduceListing(uint8_t** cursor, uint32_t room, int32_t, int32_t) {
  sListingReply& r = ListingReply();
  const size_t n = std::min<size_t>(room, r.text.size() - r.sent);
  std::copy_n(r.text.begin() + static_cast<std::ptrdiff_t>(r.sent), n, *cursor);
  *cursor += n;
  r.sent += n;
  return r.sent >= r.text.size() ? 1 : 0;
}

// The listing of the current directory as the reply's count and lines; false when it cannot
// be made.
bool ListCurrentDirectory(sListingReply& r) {
  // Changes `r` only at the very end, so a failure on the way leaves the caller's preset reply
  // whole.
  const std::string current = plat::vfs::GetCurrentDirectory();
  std::string upper = current;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // The program folder is never listed: its neighbour for the user's data is.
  if (upper.find("C:\\SCOPE\\BIN") != std::string::npos &&
      !plat::vfs::SetCurrentDirectory(kRootFolder)) {
    ShowSystemError(kRootFolder);
    return false;
  }
  std::string listing;
  const bool made = WriteDirectoryListing(&listing) == 0;
  // The listing is already in memory, so its file is removed whether or not making it succeeded.
  plat::vfs::DeleteFile(kDirectoryListingFile);
  if (!made) return false;
  int32_t lines = 0;
  std::string text;
  size_t at = 0;
  // Splits at line feeds and counts a last line even without one, so "a\nb" and "a\nb\n" both give
  // two lines and the text "a\nb". The final line feed is dropped after the loop.
  while (at < listing.size()) {
    const size_t end = listing.find('\n', at);
    const size_t stop = end == std::string::npos ? listing.size() : end;
    text.append(listing, at, stop - at);
    text += '\n';
    ++lines;
    at = stop + 1;
  }
  if (!text.empty()) text.pop_back();
  // The count goes into the header because it has to precede the lines, and it is known only once
  // they have all been walked.
  r.header += std::to_string(lines) + "\n";
  r.text = text;
  return true;
}

pxl_status QueryDirectory(sPxlParser* c, const sPxlCommand* cmd, sStreamedBlockReply* reply) {
  *reply = {};
  const char* header = nullptr;
  if (!BeginQueryReply(&header, c)) return PXL_ERR_BAD_CALL;
  sListingReply& r = ListingReply();
  // Preset to a listing of "0" in case nothing can be listed. Assigning the whole record also puts
  // `sent` back to 0, without which the producer would start in the middle of the new text.
  r = {header ? header : "", "0", 0};
  // Kept because a folder parameter changes the current directory for this one query only; it is
  // restored even when the folder was refused or could not be entered.
  const std::string before = plat::vfs::GetCurrentDirectory();
  bool listed = false;
  if (!HasParam(cmd, 0)) {
    SelectDiskDirectory(kFileTypeNone);
    listed = ListCurrentDirectory(r);
  } else {
    const std::string folder = StringOf(ParamAt(cmd, 0));
    if (Allowed(folder)) {
      if (plat::vfs::SetCurrentDirectory(folder))
        listed = ListCurrentDirectory(r);
      else
        ShowSystemError(folder);
    }
    plat::vfs::SetCurrentDirectory(before);
  }
  if (!listed) r = {header ? header : "", "0", 0};
  reply->ascii = 1;
  reply->header = r.header.c_str();
  reply->headerLength = static_cast<uint32_t>(r.header.size());
  // Without lines the header, with its count of 0, is the whole reply, and no producer is set.
  if (r.text.empty()) return 0;
  reply->hasData = 1;
  reply->producer = ProduceListing;
  return 0;
}

// ---- store ------------------------------------------------------------------------------------

// The status of a text export: a file that could not be written has been reported by the export
// with its own message already (as a status its 1 would name an unrelated message).
pxl_status ExportStatus(int16_t result) { return result == kTextExportFailed ? 0 : result; }

// The current setup is written out from the live settings, whereas registers 1 to 9 already exist
// as files and are copied. A name without an extension gets ".set"; any other extension is a file
// name error.
pxl_status StoreSetup(int32_t source, std::string name) {
  name = WithDefaultExtension(name, "set");
  if (!EndsWithNoCase(name, ".SET")) return FileNameError();
  if (source == kSetupCurrent) {
    SaveSetupToFile(name, 1);
    return 0;
  }
  if (!plat::vfs::CopyFile(StoredSetupPath(source - kSetupCurrent), name, false))
    ShowSystemError(name);
  return 0;
}

pxl_status Store(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t source = ChoiceParam(cmd, 0);
  std::string name = StringOf(ParamAt(cmd, 1));
  const bool formatGiven = HasParam(cmd, 2);
  const bool styleGiven = HasParam(cmd, 3);
  const bool headerGiven = HasParam(cmd, 4);
  int32_t start = kWholeRecordPoints, size = kWholeRecordPoints;
  // Start and size are checked before anything is selected or written, so a bad number has no side
  // effect. A given value must be at least 1.
  if (HasParam(cmd, 5) && (start = IntParam(cmd, 5)) < 1) return PXL_ERR_OUT_OF_RANGE;
  if (HasParam(cmd, 6) && (size = IntParam(cmd, 6)) < 1) return PXL_ERR_OUT_OF_RANGE;
  // The range set on the instrument is the default; the style parameter can replace it for the
  // internal format.
  int32_t range = GetControlInt(kGroupFiles, kMemCtlStoreRange);
  SelectDiskDirectory(IsSetupValue(source) ? kFileTypeSet : kFileTypeWfm);
  if (!Allowed(name)) return 0;
  // Setups leave here: format, style and header concern waveforms only and are not looked at.
  if (IsSetupValue(source)) return StoreSetup(source, name);

  // The format: internal (0) or a text export form; the header line of the text forms.
  int32_t form = 0;
  bool header = false;
  const int32_t kind = GetFileTypeFromExtension(name);
  // Turns the name's extension into a text export form, with 0 for anything that is not .txt, .csv
  // or .tsv. It serves both the case without a format and TEXT without a style.
  const auto formOfKind = [kind] {
    return kind == kFileTypeTxt   ? kExportText
           : kind == kFileTypeCsv ? kExportCsv
           : kind == kFileTypeTsv ? kExportTsv
                                  : 0;
  };
  // With no format given the extension decides: "scan.csv" is exported as comma-separated text,
  // while "scan" or "scan.wfm" becomes an internal file.
  if (!formatGiven) {
    if (kind == kFileTypeSet) return 0;
    form = formOfKind();
  } else if (ChoiceParam(cmd, 2) != kStoreText) {
    // The internal format has no header line, so the flag is refused. Its style may only be
    // VERBose or YVALues, whose numbers 0 and 1 serve as the range to save.
    if (headerGiven) return kStatusParameterNotAllowed;
    if (styleGiven) {
      const int32_t style = ChoiceParam(cmd, 3);
      if (style != kStoreVerbose && style != kStoreYValues) return kIllegalParameterValue;
      range = style;
    }
  } else if (!styleGiven) {
    // TEXT alone leaves the form to the extension, so the name must end in one of the three text
    // extensions.
    form = formOfKind();
    if (form == 0) return FileNameError();
  } else {
    const int32_t style = ChoiceParam(cmd, 3);
    form = style == kStoreXYPairs ? kExportCsv : style == kStoreTsv ? kExportTsv : kExportText;
    // VERBose brings its header line in any case; the other styles have one only when the flag is
    // given and on.
    header = style == kStoreVerbose || (headerGiven && BoolOn(ParamAt(cmd, 4)));
  }
  // Acquisition is paused and the analysis pass awaited before the signal is read, so that the
  // stored record does not change under the writer.
  PauseAcquisition();
  WaitForAnalysisPass();
  const int32_t signal = SourceIndexToSignalId(source);
  if (form == 0) {
    // Pod sources can be stored as text only; the internal format turns them down.
    if (IsPodSource(source)) return FileNameError();
    if (start != kWholeRecordPoints) return kStatusParameterNotAllowed;
    name = WithDefaultExtension(name, "wfm");
    if (!EndsWithNoCase(name, ".WFM")) return FileNameError();
    SaveWaveformFile(range, signal, name, true);
    return 0;
  }
  // Both tables are indexed by the export form, 1 to 3. Entry 0 is just a filler, since form 0 has
  // left the function above.
  static constexpr const char* kExtensions[] = {"", "txt", "csv", "tsv"};
  static constexpr const char* kEndings[] = {"", ".TXT", ".CSV", ".TSV"};
  name = WithDefaultExtension(name, kExtensions[form]);
  if (!EndsWithNoCase(name, kEndings[form])) return FileNameError();
  return ExportStatus(ExportWaveformText(range, signal, header, form, name, false, start, size));
}

// ---- store of several sources ------------------------------------------------------------------

// MSTore's formats: the extension and the text export's form of each.
constexpr int32_t kMultiCsv = 0, kMultiTsv = 1, kMultiYValues = 2;
constexpr int32_t kMultiSourceParams = 3;  // the sources follow the name, format and header
constexpr int32_t kMultiSourcesMax = 4;

pxl_status MultiStore(sPxlParser*, const sPxlCommand* cmd, const char**) {
  std::string name = StringOf(ParamAt(cmd, 0));
  const int32_t format = ChoiceParam(cmd, 1);
  const bool header = BoolOn(ParamAt(cmd, 2));
  // TSV and YVALues have forms of their own; CSV and XYPairs both use the comma-separated form.
  const int32_t form = format == kMultiTsv ? kExportTsv : format == kMultiYValues ? kExportText
                                                                                   : kExportCsv;
  static constexpr const char* kExtensions[] = {"", "txt", "csv", "tsv"};
  static constexpr const char* kEndings[] = {"", ".TXT", ".CSV", ".TSV"};
  name = WithDefaultExtension(name, kExtensions[form]);
  if (!EndsWithNoCase(name, kEndings[form])) return FileNameError();
  SelectDiskDirectory(kFileTypeNone);
  if (!Allowed(name)) return 0;
  // Sources left out are skipped and the others keep their order, so a gap between them does no
  // harm.
  std::vector<int32_t> signals;
  for (int32_t i = kMultiSourceParams; i < kMultiSourceParams + kMultiSourcesMax; ++i)
    if (HasParam(cmd, i)) signals.push_back(SourceIndexToSignalId(ChoiceParam(cmd, i)));
  PauseAcquisition();
  WaitForAnalysisPass();
  const int32_t range = GetControlInt(kGroupFiles, kMemCtlStoreRange);
  if (signals.size() > 1)
    return ExportStatus(ExportWaveformsText(range, signals, header, form, name, true,
                                            kWholeRecordPoints, kWholeRecordPoints));
  // Without any source every displayed signal is exported, and a single source takes the same
  // call. Two or more went to the export for several signals above.
  const int32_t source = signals.empty() ? kEveryShownSource : signals.front();
  return ExportStatus(ExportWaveformText(range, source, header, form, name, true,
                                         kWholeRecordPoints, kWholeRecordPoints));
}

// ---- load -------------------------------------------------------------------------------------

// The memory shown after a load into it.
void SaveAndShowMemory(int32_t m) {
  SaveMemoryFile(0, m);
  const int32_t before = GetControlInt(kGroupFiles, kMemCtlStoreDestination);
  RemoteSetControl(m, kGroupFiles, kMemCtlStoreDestination);
  if (before != m) RemoteSetControl(1, kGroupFiles, kMemCtlDisplay + m);
}

pxl_status LoadSetup(const std::string& name, int32_t destination) {
  // Slots 1 to 9 only replace the register's file and leave the running settings alone. Slot 0 is
  // recalled at once.
  const int32_t slot = destination - kSetupCurrent;
  if (slot > 0) {
    const char* target = StoredSetupPath(slot);
    const DWORD before = plat::vfs::GetFileAttributes(target);
    const bool existed = before != INVALID_FILE_ATTRIBUTES;
    // The register files carry the system attribute, which is taken off an existing target so that
    // the copy can replace it. After the copy the former attributes come back with the system bit
    // set; a new file gets archive and system.
    if (existed) plat::vfs::SetFileAttributes(target, before & ~FILE_ATTRIBUTE_SYSTEM);
    if (!plat::vfs::CopyFile(name, target, false)) {
      ShowSystemError(name);
      return 0;
    }
    plat::vfs::SetFileAttributes(target, existed ? before | FILE_ATTRIBUTE_SYSTEM
                                                 : FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM);
    return 0;
  }
  // Recalled at once, and kept as register 0.
  if (LoadSetupFile(name, 1, 1) == 0) SaveSetup(0, 1);
  return 0;
}

pxl_status Load(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const std::string name = StringOf(ParamAt(cmd, 0));
  const bool given = HasParam(cmd, 1);
  // The default applies to waveform files; a setup file without a destination goes to the current
  // setup instead.
  const int32_t destination = given ? ChoiceParam(cmd, 1) : kFirstMemorySignal;
  const int32_t kind = GetFileTypeFromExtension(name);
  SelectDiskDirectory(kind);
  if (!Allowed(name)) return 0;
  if (kind == kFileTypeSet) {
    // The kind of file and the kind of destination must agree: a setup cannot go to a waveform
    // memory, nor a waveform to a setup register.
    if (given && !IsSetupValue(destination)) return kIllegalParameterValue;
    return LoadSetup(name, given ? destination : kSetupCurrent);
  }
  if (given && IsSetupValue(destination)) return kIllegalParameterValue;
  PauseAcquisition();
  const int32_t m = destination - kFirstMemorySignal;
  int32_t result = 0;
  if (kind == kFileTypeWfm) {
    // This loader takes the signal number, the text import below the memory's index. For WMEM3
    // they are 42 and 2.
    result = LoadWaveformFile(destination, name, true, kLoadWithSettings);
  } else if ((kind == kFileTypeTxt || kind == kFileTypeCsv || kind == kFileTypeTsv) &&
             g_CmdSwitches.enableAsciiImport) {
    result = ReadWaveformTextFile(m, name);
  } else {
    return FileNameError();
  }
  // A failed load ends here with the loader's result as its status, and the memory is neither
  // saved nor shown.
  if (result != 0) return static_cast<pxl_status>(result);
  SaveAndShowMemory(m);
  return 0;
}

pxl_status LoadMemory(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const int32_t m = InputOf(cmd);
  // A memory number outside the model's range is ignored without an error.
  if (m < 0 || m >= kMemoryControlCount) return 0;
  const std::string name = StringOf(ParamAt(cmd, 0));
  SelectDiskDirectory(kFileTypeNone);
  std::string full;
  if (!plat::vfs::FullPathName(name, full)) return FileNameError();
  std::string upper = full;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (upper.find("A:") == std::string::npos && upper.find("SCOPE") == std::string::npos)
    return kStatusFileNameError;
  // The check and the loaders below get the expanded path, so all of them work on the same name.
  if (!Allowed(full)) return 0;
  int32_t result = 0;
  if (upper.find(".WFM") != std::string::npos)
    result = LoadWaveformFile(kFirstMemorySignal + m, full, true, kLoadWithSettings);
  else if (upper.find(".TXT") != std::string::npos)
    result = ReadWaveformTextFile(m, full);
  else
    return FileNameError();
  if (result != 0) return static_cast<pxl_status>(result);
  SaveAndShowMemory(m);
  CommitSettingChange(1);
  return 0;
}

// ---- screen image ------------------------------------------------------------------------------

// SIMage's defaults: PCX of the whole screen with the scale factors, normal palette.
constexpr int32_t kImagePcx = 1, kImageScreen = 0, kImagePaletteNormal = 0;
// Indexed by the format number, so the order must match the keywords in the SIMage entry of
// DiskHandlers; JPEG and JPG share number 4.
constexpr const char* kImageExtensions[] = {"bmp", "pcx", "gif", "tif", "jpg"};
constexpr const char* kImageEndings[] = {".BMP", ".PCX", ".EPS", ".PS", ".GIF", ".TIF", ".JPG"};

bool IsImageName(const std::string& name) {
  return std::any_of(std::begin(kImageEndings), std::end(kImageEndings),
                     [&](const char* e) { return EndsWithNoCase(name, e); });
}

pxl_status ScreenImage(sPxlParser*, const sPxlCommand* cmd, const char**) {
  const std::string given = StringOf(ParamAt(cmd, 0));
  SelectDiskDirectory(kFileTypeNone);
  if (!Allowed(given)) return 0;
  // Each option left out takes its own default, so a bare name without an extension is saved as a
  // PCX file of the whole screen.
  const int32_t format = HasParam(cmd, 1) ? ChoiceParam(cmd, 1) : kImagePcx;
  const int32_t area = HasParam(cmd, 2) ? ChoiceParam(cmd, 2) : kImageScreen;
  const bool factors = HasParam(cmd, 3) ? BoolOn(ParamAt(cmd, 3)) : true;
  const int32_t palette = HasParam(cmd, 4) ? ChoiceParam(cmd, 4) : kImagePaletteNormal;
  // Guards the index into the extension table in the next step.
  if (format < 0 || format >= static_cast<int32_t>(std::size(kImageExtensions)))
    return kIllegalParameterValue;
  // Any image extension will do; it need not be the format's.
  const std::string name = WithDefaultExtension(given, kImageExtensions[format]);
  if (!IsImageName(name)) return FileNameError();
  if (!InstrumentCommandNeighbours().SaveScreenImage(name, format, factors, area, palette))
    ShowSystemError(name);
  return 0;
}

}  // namespace

std::span<const sCommandHandler> DiskHandlers() {
  static const ParamList kNone = nullptr;
  static const ParamList kName = MakeParams({{kParamString}});
  // These strings are static and come before the table because the parameter lists are built from
  // pointers into them. As locals they would be gone after the first call, while the table lives
  // on.
  static const std::string kStoreSources = WaveformSourceChoices(true) + "," + kSetupWords;
  static const std::string kDestinations = std::string(kMemoryWords) + "," + kSetupWords;
  static const std::string kMultiSources = WaveformSourceChoices(true, false);
  // The file and directory queries have no ordinary query function: their last field names a
  // handler that fills a streamed block reply, as their data may be too long for a text reply.
  static const sCommandHandler kHandlers[] = {
      {kCodeCdir, ChangeDirectory, nullptr, MakeParams({{kParamStringOrChoice, "ROOT 0"}}), kNone},
      {kCodePwd, nullptr, QueryPwd, kNone, kNone},
      {kCodeMdir, MakeDirectory, nullptr, kName, kNone},
      {kCodeDelete, Delete, nullptr, kName, kNone},
      {kCodeCopy, Copy, nullptr, MakeParams({{kParamString}, {kParamString}}), kNone},
      {kCodeGetFile, nullptr, nullptr, kNone, kName, false, false, QueryGetFile},
      {kCodeDirectory, nullptr, nullptr, kNone, MakeParams({{kParamString, nullptr, true}}), false,
       false, QueryDirectory},
      {kCodeStore, Store, nullptr,
       MakeParams({{kParamChoice, kStoreSources.c_str()},
                   {kParamString},
                   {kParamChoice, "TEXT 0,INTernal 1", true},
                   {kParamChoice, "VERBose 0,YVALues 1,XYPairs 2,TSV 3,CSV 4", true},
                   {kParamBool, nullptr, true},
                   {kParamInt, nullptr, true},
                   {kParamInt, nullptr, true}}),
       kNone},
      {kCodeMultiStore, MultiStore, nullptr,
       MakeParams({{kParamString},
                   {kParamChoice, "CSV 0,TSV 1,YVALues 2,XYPairs 3"},
                   {kParamBool},
                   {kParamChoice, kMultiSources.c_str(), true},
                   {kParamChoice, kMultiSources.c_str(), true},
                   {kParamChoice, kMultiSources.c_str(), true},
                   {kParamChoice, kMultiSources.c_str(), true}}),
       kNone},
      {kCodeLoad, Load, nullptr,
       MakeParams({{kParamString}, {kParamChoice, kDestinations.c_str(), true}}), kNone},
      {kCodeMemoryLoad, LoadMemory, nullptr, kName, kNone},
      {kCodeScreenImage, ScreenImage, nullptr,
       MakeParams({{kParamString},
                   {kParamChoice, "BMP 0,PCX 1,GIF 2,TIFf 3,JPEG 4,JPG 4", true},
                   {kParamChoice, "SCReen 0,GRATicule 1", true},
                   {kParamBool, nullptr, true},
                   {kParamChoice, "NORMal 0,INVert 1", true},
                   {kParamBool, nullptr, true}}),
       kNone},
  };
  return kHandlers;
}

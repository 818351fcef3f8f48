/*
 * Handles path text, checked file operations and disk space, turning failures into message
 * numbers. Many path helpers rest on NameStart, which splits folder from name; others ask the
 * platform for the full path. Write, read and close clear the thread's last error, call the
 * platform, and on failure map the error through LastErrorCode. What the user sees goes through
 * the installed cFileMessageServices. CheckDiskSpace ties these together and uses up the
 * InternalDiskOperation flag, which therefore has to be set anew before each internal check.
 */
#include "core/file_utils.h"

#include "core/contract.h"
#include "core/user_messages.h"
#include "platform/os/vfs.h"

// One flag for the whole process, not one per thread: the next check on any thread consumes it.
std::atomic<int32_t> InternalDiskOperation{0};

namespace {

constexpr DWORD kErrorWriteFault = 29;

std::atomic<bool> gSuppressBoxes{false};
cContract<cFileMessageServices> gMessageServices;

thread_local DWORD tLastReadCount = 0;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Index of the first character after the last separator: 5 for "C:\a\b.wfm", 0 without a
// separator, and the path's length when it ends in one, which means an empty name.
size_t NameStart(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i;
  return 0;
}

bool HasDrivePrefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string WithTrailingSeparator(std::string dir) {
  if (dir.empty() || !IsSeparator(dir.back())) dir += '\\';
  return dir;
}

void ShowBox(const char* text) { FileMessageServices().ShowMessageBox(text); }

void ShowCode(int code, std::string_view path) {
  // Only positive numbers are messages: a negative one would remove a shown message.
  if (code <= 0) return;
  // The copy supplies the terminating null that a string_view does not promise.
  if (code == kFileErrNotFound)
    FileMessageServices().ShowUserMessageWith(code, std::string(path).c_str(), -1);
  else
    FileMessageServices().ShowUserMessage(code);
}

// Turns the thread's last error into a file error code. Error 0 would map to kFileOk, so a call
// that failed without setting an error uses the fallback instead; a failure is thus never returned
// as success.
int LastErrorCode(DWORD fallback) {
  const DWORD error = plat::GetLastError();
  return MapWin32Error(error != ERROR_SUCCESS ? error : fallback);
}

}  // namespace

int MapWin32Error(DWORD win32Error) {
  // Must run before the cut at 43 below, because it also holds higher numbers: 112 gives "disk
  // full" here, while an unlisted 120 falls through to kFileErrLowLevel.
  switch (win32Error) {
    case 2:
    case 3:
      return kFileErrNotFound;
    case 5:
      return kFileErrReadOnly;
    case 19:
      return kFileErrWriteProtect;
    case 21:
      return kFileErrNoDisk;
    case 31:
      return kFileErrGeneralRead;
    case 82:
      return kFileErrRootFull;
    case 112:
      return kFileErrDiskFull;
    case 161:
      return kFileErrBadPath;
    case 183:
      return kFileErrDuplicate;
    default:
      break;
  }
  if (win32Error > 43) return kFileErrLowLevel;
  switch (win32Error) {
    case 0:
      return kFileOk;
    case 7:
      return kFileErrDuplicate;
    case 8:
      return kFileErrDirFull;
    case 9:
      return kFileErrNotFound;
    case 14:
      return kFileErrDiskFull;
    case 20:
      return kFileErrMedia;
    case 22:
      return kFileErrNoDisk;
    case 24:
      return kFileErrWriteProtect;
    case 28:
      return kFileErrNotFormatted;
    case 34:
      return kFileErrMedia;
    default:
      return kFileErrLowLevel;
  }
}

int GetFileTypeFromExtension(std::string_view path) {
  const std::string ext = GetExtensionUpper(path);
  if (ext == ".WFM") return kFileTypeWfm;
  if (ext == ".TXT") return kFileTypeTxt;
  if (ext == ".CSV") return kFileTypeCsv;
  if (ext == ".TSV") return kFileTypeTsv;
  if (ext == ".SET") return kFileTypeSet;
  return kFileTypeNone;
}

std::string GetFileNamePart(std::string_view path) {
  return std::string(path.substr(NameStart(path)));
}

std::string GetDirectoryPart(std::string_view path) {
  const size_t start = NameStart(path);
  if (start > 0) return std::string(path.substr(0, start));
  if (HasDrivePrefix(path)) return std::string(path.substr(0, 2)) + '\\';
  return WithTrailingSeparator(plat::vfs::GetCurrentDirectory());
}

std::string GetPathOrCurrentDir(std::string_view path) {
  if (path.empty()) return WithTrailingSeparator(plat::vfs::GetCurrentDirectory());
  std::string full;
  // An empty result tells the caller that the path could not be made absolute.
  if (!plat::vfs::FullPathName(path, full)) return std::string();
  return full.substr(0, NameStart(full));
}

void CollapseBackslashes(std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    // Only backslashes are merged; "/" is copied unchanged.
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out += c;
  }
  // Three characters with a drive prefix and a final backslash can only be a drive root, so "C:\\"
  // ends as "C:\" while "C:\a\\" ends as "C:\a".
  while (!out.empty() && out.back() == '\\' && !(out.size() == 3 && HasDrivePrefix(out)))
    out.pop_back();
  path = std::move(out);
}

void SetDefaultExtension(std::string& path, std::string_view extension) {
  // A name ending in a dot counts as having no extension. Its trailing dots are dropped first, so
  // "wave." with "WFM" becomes "wave.WFM", not "wave..WFM".
  if (!GetExtensionUpper(path).empty() || extension.empty()) return;
  while (path.size() > NameStart(path) && path.back() == '.') path.pop_back();
  if (extension.front() != '.') path += '.';
  path += extension;
}

std::string GetExtensionUpper(std::string_view path) {
  const size_t start = NameStart(path);
  // The dot may belong to a folder: in "C:\a.b\wave" it is at 4, before the name's start at 7, and
  // is rejected below.
  const size_t dot = path.rfind('.');
  // No dot in the name, or only a trailing one.
  if (dot == std::string_view::npos || dot < start || dot + 1 == path.size()) return std::string();
  std::string ext(path.substr(dot));
  for (char& c : ext) c = Upper(c);
  return ext;
}

void TrimTrailingSlashesAndBlanks(std::string& path) {
  while (!path.empty() && (IsSeparator(path.back()) || path.back() == ' ')) path.pop_back();
}

int MakeFullPath(std::string& path) {
  std::string full;
  if (!plat::vfs::FullPathName(path, full)) return 1;
  path = std::move(full);
  return 0;
}

char GetDriveLetter(std::string_view path) {
  std::string full;
  if (path.empty()) full = plat::vfs::GetCurrentDirectory();
  else if (!plat::vfs::FullPathName(path, full)) return 0;
  return full.empty() ? 0 : Upper(full[0]);
}

int ValidateUserPath(std::string& path) {
  std::string full;
  // Resolving comes first, so the folder check sees the real target and not the relative text that
  // was typed.
  if (!plat::vfs::FullPathName(path, full)) return kFileErrDirNotSupported;
  // Only the user's folders: never the program, its calibration, its configuration (the user
  // menu file runs programs) or its other folders.
  plat::vfs::Sandbox sandbox = plat::vfs::Sandbox::Empty();
  for (const char* folder : {"C:\\scope\\data", "C:\\scope\\setups", "C:\\scope\\memories",
                             "C:\\scope\\masks", "C:\\scope\\temp", "A:\\"})
    sandbox.Allow(folder);
  // On refusal the thread's last error gives the reason, so it has to be read before another call
  // can replace it.
  if (!sandbox.Check(full)) {
    // A floppy that is not in its drive is no refusal: the operation itself reports the disk.
    const bool floppyMissing = plat::GetLastError() == ERROR_NOT_READY && Upper(full[0]) == 'A';
    if (!floppyMissing) return kFileErrDirNotSupported;
  }
  // From here on the path is accepted. The caller's string is replaced only at the end, so a
  // refused path keeps its text.
  for (char& c : full) c = Upper(c);
  CollapseBackslashes(full);
  path = std::move(full);
  return kFileOk;
}

int CheckFileExtension(bool showBox, int category, std::string_view path, int kind) {
  auto fail = [&](const char* text) {
    if (showBox) ShowBox(text);
    return 1;
  };
  // The name and extension tests come before the category is looked at, so even a category that
  // takes every extension still needs both.
  if (path.empty() || NameStart(path) == path.size()) return fail("No filename specified");
  const std::string ext = GetExtensionUpper(path);
  if (ext.empty()) return fail("No file extension specified");

  bool match = false;
  switch (category) {
    case 0: {
      static const char* const kWaveform[] = {".WFM", ".TXT", ".CSV", ".TSV"};
      // Guards the table index. This is a caller's mistake rather than the user's, so it returns 1
      // without a box even when showBox is set.
      if (kind < 0 || kind > 3) return 1;
      match = ext == kWaveform[kind];
      break;
    }
    case 1:
      for (const char* e : {".BMP", ".PCX", ".EPS", ".PS", ".GIF", ".TIF", ".JPG"})
        match = match || ext == e;
      break;
    case 2:
      match = ext == ".SET";
      break;
    case 3:
      match = ext == ".MSK";
      break;
    default:
      return 0;
  }
  return match ? 0 : fail("File type/extension incompatible");
}

FileHandle CreateFileInDir(std::string_view path, DWORD access, DWORD disposition) {
  auto file = std::make_unique<plat::crt::File>();
  if (!file->Create(path, access, disposition)) return nullptr;
  return file;
}

FileHandle OpenFileForReadInDir(std::string_view path) {
  return CreateFileInDir(path, GENERIC_READ, OPEN_EXISTING);
}

int WriteFileChecked(plat::crt::File* file, const void* data, DWORD count) {
  if (file == nullptr || !file->IsOpen()) return MapWin32Error(ERROR_INVALID_HANDLE);
  // Tested before the data pointer, so a null pointer with a zero count succeeds; a closed file
  // fails even then.
  if (count == 0) return kFileOk;
  if (data == nullptr) return MapWin32Error(ERROR_INVALID_PARAMETER);
  // Clears what an earlier call left behind, which would otherwise be reported as the cause of a
  // failure here.
  plat::SetLastError(ERROR_SUCCESS);
  if (file->Write(data, 1, count) != count || !file->Flush()) return LastErrorCode(kErrorWriteFault);
  return kFileOk;
}

int ReadFileChecked(plat::crt::File* file, void* buffer, DWORD count, DWORD* bytesRead) {
  // Both counts are reset before any early return, so a failed call cannot leave the previous
  // read's count standing.
  tLastReadCount = 0;
  if (bytesRead) *bytesRead = 0;
  if (file == nullptr || !file->IsOpen()) return MapWin32Error(ERROR_INVALID_HANDLE);
  if (count == 0) return kFileOk;
  if (buffer == nullptr) return MapWin32Error(ERROR_INVALID_PARAMETER);
  // An error mark left on the stream by an earlier operation would make a good read look failed at
  // the test below.
  file->ClearError();
  plat::SetLastError(ERROR_SUCCESS);
  const size_t n = file->Read(buffer, 1, count);
  tLastReadCount = static_cast<DWORD>(n);
  if (bytesRead) *bytesRead = tLastReadCount;
  // Reaching the end of the file is not an error: asking for 100 bytes with 60 left returns 0 with
  // a count of 60, so callers needing a full block must compare the counts.
  if (file->Error()) return LastErrorCode(ERROR_INVALID_FUNCTION);
  return kFileOk;
}

DWORD GetLastReadCount() { return tLastReadCount; }

int CloseHandleChecked(FileHandle& file) {
  if (!file) return kFileOk;
  plat::SetLastError(ERROR_SUCCESS);
  const bool ok = file->Close();
  // The handle is emptied even if closing failed, so a second call returns 0 and cannot retry.
  file.reset();
  return ok ? kFileOk : LastErrorCode(kErrorWriteFault);
}

int DeleteFileChecked(std::string_view path) {
  int code = kFileOk;
  std::string full;
  if (!plat::vfs::FullPathName(path, full) || !plat::vfs::DeleteFile(full))
    code = LastErrorCode(ERROR_INVALID_NAME);
  // The message names the path as the caller wrote it, not the full one. A negative code such as
  // kFileErrBadPath is returned but not shown.
  if (code != kFileOk) ShowCode(code, path);
  return code;
}

int GetDiskFreeBytes(std::string_view path, uint64_t& freeBytes) {
  plat::vfs::FreeSpace space;
  if (!plat::vfs::GetDiskFreeSpace(path, space)) {
    freeBytes = 0;
    return LastErrorCode(ERROR_NOT_READY);
  }
  freeBytes = space.freeToCaller;
  return kFileOk;
}

int CheckDiskSpace(std::string_view path, uint64_t bytes) {
  // Every check ends the internal operation, whatever its result.
  const bool internal = InternalDiskOperation.exchange(0) != 0;
  uint64_t freeBytes = 0;
  // A failed query returns here without a box, yet the internal flag has already been cleared.
  if (const int code = GetDiskFreeBytes(path, freeBytes)) return code;
  // With 15 MiB free on C, an ordinary 6 MiB file is refused because only 5 MiB count as
  // available; an internal operation may use all 15.
  const uint64_t reserve = (!internal && GetDriveLetter(path) == 'C') ? kSystemDiskReserve : 0;
  // The comparison prevents unsigned wrap-around: with less free than the reserve, the difference
  // would become a huge number and any file would seem to fit.
  const uint64_t available = freeBytes > reserve ? freeBytes - reserve : 0;
  if (bytes <= available) return kFileOk;
  // Suppression affects only the box; the caller still gets kFileErrDiskFull.
  if (!gSuppressBoxes.load()) {
    ShowBox(internal ? "Lumetra was unable to perform an internal disk operation because there "
                       "is insufficient space available on the disk."
                     : "Sorry, Lumetra cannot store this file because there is insufficient "
                       "space available on the disk you specified.");
  }
  return kFileErrDiskFull;
}

void SuppressDiskMessageBoxes(bool suppress) { gSuppressBoxes.store(suppress); }

// The leading "::" selects the global function; without it the method would call itself.
void cFileMessageServices::ShowUserMessage(int number) { ::ShowUserMessage(number); }

int cFileMessageServices::ShowUserMessageWith(int number, const char* text, int slot) {
  if (!text) {
    ::ShowUserMessage(number);
    return number;
  }
  return ::ShowUserMessageWith(number, text, slot);
}

cFileMessageServices& FileMessageServices() { return gMessageServices.Get(); }

void InstallFileMessageServices(std::unique_ptr<cFileMessageServices> impl) {
  gMessageServices.Install(std::move(impl));
}

// Checks the path without changing it, unlike ValidateUserPath, and uses the platform's default
// sandbox instead of a folder list built here. The sandbox is created once, on the first call with
// a non-empty path.
int CheckPathAllowed(std::string_view path) {
  static const plat::vfs::Sandbox kUserFolders;
  return !path.empty() && kUserFolders.Check(path) ? 0 : kFileErrDirNotSupported;
}

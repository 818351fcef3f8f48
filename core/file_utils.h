// The instrument's file layer: path names and extensions, checked file operations, free disk
// space with a reserve on the system disk, and the refusal of the program's own folders to user
// access. It speaks the instrument's file error codes: 0 for success, otherwise the number of the
// user message that explains the failure, so that a failed operation is reported by showing its
// code (and remote clients receive the same number).
//
// Every operation goes through the platform's file system (Windows paths, the program's current
// directory, Windows error numbers). Paths are made absolute against the program's current
// directory; no operation changes the current directory, so the GUI and remote threads may use
// them at the same time.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/file.h"
#include "platform/os/wintypes.h"

// File error codes (user message numbers).
constexpr int kFileOk = 0;
constexpr int kFileErrGeneralRead = 50;     // "General failure to read disk"
constexpr int kFileErrLowLevel = 102;       // "Please perform disk self-test: ..."
constexpr int kFileErrRootFull = 103;       // too many files in the root directory
constexpr int kFileErrDuplicate = 104;      // "Duplicate file name."
constexpr int kFileErrNotFound = 105;       // "File % not found."
constexpr int kFileErrDiskFull = 106;       // "The disk has insufficient space."
constexpr int kFileErrNoDisk = 107;         // destination disk not found
constexpr int kFileErrWriteProtect = 108;   // "The disk is write protected."
constexpr int kFileErrNotFormatted = 109;
constexpr int kFileErrMedia = 110;
constexpr int kFileErrReadOnly = 111;       // unable to write to the file
constexpr int kFileErrDirNotSupported = 113;  // "This directory is not supported %."
constexpr int kFileErrDirFull = 114;        // "The disk directory is full."
constexpr int kFileErrBadPath = -67;        // an invalid path name (remote DISK commands)

// The file error code of a Windows error number.
int MapWin32Error(DWORD win32Error);

// Whether a path that came from outside (a remote command) may be used: 0 for the user's folders,
// else kFileErrDirNotSupported (the program and calibration folders, a path that leaves the tree
// by ".." or a link, one that cannot be made absolute).
int CheckPathAllowed(std::string_view path);

// File types by extension (without regard to case).
constexpr int kFileTypeNone = 0;
constexpr int kFileTypeWfm = 1;
constexpr int kFileTypeTxt = 2;
constexpr int kFileTypeCsv = 3;
constexpr int kFileTypeTsv = 4;
constexpr int kFileTypeSet = 6;
int GetFileTypeFromExtension(std::string_view path);

// ---- path names ("\" or "/" separate) ----
// The part after the last separator; the whole path when it has none.
std::string GetFileNamePart(std::string_view path);
// The path up to and including its last separator; "X:" in front of a bare name gives "X:\";
// a bare name gives the current directory (ending in "\").
std::string GetDirectoryPart(std::string_view path);
// Drive and folder of the full path of `path` (ending in "\"), or the current directory (ending
// in "\") when the path is empty.
std::string GetPathOrCurrentDir(std::string_view path);
// Removes trailing "\" and runs of "\" (a drive's root keeps its "\": "C:" would name the current
// folder of drive C).
void CollapseBackslashes(std::string& path);
// Adds `extension` (with or without its ".") when the file name has none.
void SetDefaultExtension(std::string& path, std::string_view extension);
// The extension with its dot, upper-cased; "" when the file name has none.
std::string GetExtensionUpper(std::string_view path);
// Removes trailing "\", "/" and blanks.
void TrimTrailingSlashesAndBlanks(std::string& path);
// Replaces the path by its full path: 0, or 1 when it cannot be made one.
int MakeFullPath(std::string& path);
// 'A' plus the drive number of the path (of the current directory for a relative path); 0 when
// the path is not valid.
char GetDriveLetter(std::string_view path);
// User access (remote disk commands, file names typed by the user) is allowed only to the user
// folders: C:\scope\data, setups, memories, masks and temp, and the A: drive, checked after
// ".." and links are resolved. 113 when the path lies elsewhere or cannot be made a full path;
// otherwise 0 and the path is replaced by its full path, upper-cased, with single separators.
int ValidateUserPath(std::string& path);
// 0 when the path's extension suits the file category, 1 otherwise; with `showBox` the reason
// is shown in a message box. Categories: 0 waveform (kind 0 ".WFM", 1 ".TXT", 2 ".CSV",
// 3 ".TSV"), 1 image (".BMP", ".PCX", ".EPS", ".PS", ".GIF", ".TIF", ".JPG"), 2 setup (".SET"),
// 3 mask (".MSK"); any other category takes every extension.
int CheckFileExtension(bool showBox, int category, std::string_view path, int kind);

// ---- checked file operations ----
// An open file of the instrument; empty when an open failed.
using FileHandle = std::unique_ptr<plat::crt::File>;
// Creates or opens the file (binary) with CreateFile's access and disposition; empty on failure
// (the thread's last error says why: pass it to MapWin32Error).
FileHandle CreateFileInDir(std::string_view path, DWORD access, DWORD disposition);
// An existing file opened for reading.
FileHandle OpenFileForReadInDir(std::string_view path);
// Writes all `count` bytes (through to the disk, so that a full disk is reported here): 0 or the
// mapped error.
int WriteFileChecked(plat::crt::File* file, const void* data, DWORD count);
// Reads up to `count` bytes: 0 or the mapped error. The bytes read are stored in `bytesRead`
// (when given) and kept for GetLastReadCount on the calling thread.
int ReadFileChecked(plat::crt::File* file, void* buffer, DWORD count, DWORD* bytesRead = nullptr);
DWORD GetLastReadCount();
// Closes the file: 0 for no file or success, else the mapped error (data that could not be
// written is then lost).
int CloseHandleChecked(FileHandle& file);
// Deletes the file; a failure is shown to the user (105 with the file's name) and returned.
int DeleteFileChecked(std::string_view path);
// The bytes available to the program on the disk of `path`: 0 or the mapped error.
int GetDiskFreeBytes(std::string_view path, uint64_t& freeBytes);
// 0 when `bytes` fit on the disk of `path`, keeping 10 MiB free on drive C for the instrument's
// own files unless InternalDiskOperation is set; otherwise 106, after a message box unless boxes
// are suppressed. A failing free-space query returns its code. Clears InternalDiskOperation.
constexpr uint64_t kSystemDiskReserve = 0xA00000;
int CheckDiskSpace(std::string_view path, uint64_t bytes);

// Set by the instrument's own file operations (mask files among them) just before their check:
// the next CheckDiskSpace keeps no reserve and words its box as an internal operation.
extern std::atomic<int32_t> InternalDiskOperation;
// While set (remote commands, tests) CheckDiskSpace shows no message box.
void SuppressDiskMessageBoxes(bool suppress);

// ---- services of the message subsystem ----
// How the file layer reports to the user: the numbered user messages (core's own) on the status
// line, and a message box, which the user interface shows (none before it is installed).
class cFileMessageServices {
 public:
  virtual ~cFileMessageServices() = default;
  virtual void ShowUserMessage(int number);
  // The message with its "%" replaced by `text`, in a run-time slot (-1: the usual one); returns
  // the slot, 0 when nothing was shown. A null text shows the message as it stands (its number
  // is then the slot).
  virtual int ShowUserMessageWith(int number, const char* text, int slot);
  // A modal box with an exclamation icon. Without a user interface there is no one to show it
  // to: the default, which shows nothing, is right there.
  virtual void ShowMessageBox(const char* /*text*/) {}
};
cFileMessageServices& FileMessageServices();                                 // never null
void InstallFileMessageServices(std::unique_ptr<cFileMessageServices> impl);  // null: defaults

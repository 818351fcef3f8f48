// The registry: the machine hive (HKLM) and the user hive (HKCU), each one text file under the
// root's registry/ folder, shared by every program of the instrument (Vantor, its services and
// tools) the way the system registry was.
//
// Keys and values behave as the instrument's code expects of the system registry: names are
// compared without regard to case and keep the case they were created with; values are typed
// (REG_DWORD, REG_SZ, REG_MULTI_SZ, REG_BINARY, or any other type number as raw bytes); a read
// fails on a missing value (ERROR_FILE_NOT_FOUND), on a buffer that is too small
// (ERROR_MORE_DATA, with the size needed) and, in the typed reads, on a value of another type or
// size (ERROR_UNSUPPORTED_TYPE). REG_SZ data is stored byte for byte as written, normally with
// its terminating NUL, and read into fixed buffers.
//
// A change is durable once it is flushed: the whole hive replaces the old file through
// plat::ReplaceFile (a temporary file, synced and renamed over it) while a lock file is held, so a
// crash at any point leaves either the old or the new hive. Without a commit window (the default)
// every change is flushed before the call returns. With one (SetCommitWindow), a change is made
// in memory and the changes of one window go to disk together in one replace when the window has
// passed, at Key::Flush and FlushAll, and at the program's normal exit; a crash loses only the
// changes not yet flushed. Before each operation the hive is read again when another program
// replaced it (the changes not yet flushed are made again over what it wrote). A hive file that cannot be parsed is moved aside (renamed with a
// ".corrupt-..." suffix), reported through CorruptHives() and on stderr, and the hive starts
// empty.
//
// A Key is a name for a key, not a lock on it: it stays usable while other programs change the
// hive, and answers ERROR_KEY_DELETED once its key is gone. Functions return the Windows error
// number (ERROR_SUCCESS on success) and leave the thread's last error alone, as the registry
// functions of the original system do.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os/wintypes.h"

// Value types, with the numbers the instrument's code and the hive files use.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Dispositions of Key::Create.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Access rights of an open key: reading values needs KEY_QUERY_VALUE, changing or deleting them
// KEY_SET_VALUE, creating subkeys through the key KEY_CREATE_SUB_KEY, listing subkeys
// KEY_ENUMERATE_SUB_KEYS; anything else is ERROR_ACCESS_DENIED.
constexpr DWORD KEY_QUERY_VALUE = 0x0001;
constexpr DWORD KEY_SET_VALUE = 0x0002;
constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr DWORD KEY_NOTIFY = 0x0010;
constexpr DWORD KEY_READ = 0x20019;
constexpr DWORD KEY_WRITE = 0x20006;
constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

namespace plat::reg {

// The two hives, numbered as the predefined root keys (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE).
// Any other number given as a hive fails with ERROR_INVALID_HANDLE.
enum class Hive : uint32_t { CurrentUser = 0x80000001u, LocalMachine = 0x80000002u };

// "HKLM", "HKEY_LOCAL_MACHINE", "HKCU", "HKEY_CURRENT_USER" (any case). False for anything else.
bool HiveFromName(std::string_view name, Hive* out);
// "HKLM" or "HKCU"; nullptr for a number that is no hive.
const char* HiveName(Hive hive);

// Limits of the original registry: a key name component of at most 255 bytes, a key path of at
// most 512 levels and 32,767 characters (separators included), a value name of at most 16383
// bytes. Larger data than kMaxValueData is refused (ERROR_INVALID_PARAMETER). A hive file holding
// a deeper or longer key is corrupt.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxKeyDepth = 512;
constexpr size_t kMaxKeyPathLength = 32767;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxValueData = 16u << 20;

class Key {
 public:
  Key() = default;  // not open

  // Opens hive\subKey, creating it and its missing parents when absent. `disposition` receives
  // REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. An empty subKey names the hive's root key. A
  // subKey that begins with a backslash or holds an empty component fails with
  // ERROR_BAD_PATHNAME; a component longer than kMaxKeyNameLength or holding a NUL, or a path
  // beyond kMaxKeyDepth levels or kMaxKeyPathLength characters, with ERROR_INVALID_PARAMETER.
  // One trailing backslash is ignored.
  static DWORD Create(Hive hive, std::string_view subKey, DWORD access, Key* out,
                      DWORD* disposition = nullptr);
  // Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
  static DWORD Open(Hive hive, std::string_view subKey, DWORD access, Key* out);
  // The same below this key (Create needs KEY_CREATE_SUB_KEY on this key).
  DWORD CreateSubKey(std::string_view subKey, DWORD access, Key* out,
                     DWORD* disposition = nullptr) const;
  DWORD OpenSubKey(std::string_view subKey, DWORD access, Key* out) const;

  bool IsOpen() const { return open_; }
  void Close() { open_ = false; }
  Hive hive() const { return hive_; }
  // The key's path below the hive, as it was given when the key was opened.
  const std::string& path() const { return path_; }

  // RegQueryValueEx: `type` receives the value's type, `data` up to *size bytes, *size the size
  // of the stored data. Without `data`, only the size (and type) is reported. A buffer smaller
  // than the data fails with ERROR_MORE_DATA and leaves the buffer unspecified. String data
  // stored without its terminator gets one NUL appended when the buffer has room (not counted).
  // `name` "" is the key's default value.
  DWORD QueryValue(std::string_view name, DWORD* type, void* data, DWORD* size) const;
  // RegSetValueEx: stores exactly `size` bytes of `data` with the given type.
  DWORD SetValue(std::string_view name, DWORD type, const void* data, DWORD size) const;

  // Typed reads: ERROR_FILE_NOT_FOUND when missing, ERROR_UNSUPPORTED_TYPE when the value has
  // another type (or, for a DWORD, not exactly 4 bytes).
  DWORD GetDword(std::string_view name, DWORD* value) const;
  // REG_SZ or REG_EXPAND_SZ, up to the first NUL.
  DWORD GetString(std::string_view name, std::string* text) const;
  // REG_SZ or REG_EXPAND_SZ into a fixed buffer of `bufferSize` bytes, always terminated. When
  // the stored string with its terminator does not fit: ERROR_MORE_DATA, the buffer untouched,
  // and `needed` receives the bytes it would take (stored size, plus one when stored without
  // its terminator).
  DWORD GetString(std::string_view name, char* buffer, DWORD bufferSize,
                  DWORD* needed = nullptr) const;
  DWORD GetMultiString(std::string_view name, std::vector<std::string>* items) const;
  // REG_BINARY only.
  DWORD GetBinary(std::string_view name, std::vector<uint8_t>* data) const;

  DWORD SetDword(std::string_view name, DWORD value) const;
  // REG_SZ, written with its terminating NUL.
  DWORD SetString(std::string_view name, std::string_view text) const;
  // REG_MULTI_SZ: each item with its NUL, then one more NUL.
  DWORD SetMultiString(std::string_view name, const std::vector<std::string>& items) const;
  DWORD SetBinary(std::string_view name, const void* data, DWORD size) const;

  // ERROR_FILE_NOT_FOUND when the value does not exist.
  DWORD DeleteValue(std::string_view name) const;
  // Deletes a subkey that has no subkeys of its own (ERROR_ACCESS_DENIED otherwise, as the
  // original does); its values go with it. ERROR_FILE_NOT_FOUND when it does not exist.
  DWORD DeleteSubKey(std::string_view subKey) const;
  // Deletes a subkey with everything below it; with an empty subKey, every value and subkey of
  // this key (the key itself stays).
  DWORD DeleteTree(std::string_view subKey) const;

  // Subkeys and values by index, in the order of their names without regard to case;
  // ERROR_NO_MORE_ITEMS past the end. `data` receives the value's bytes.
  DWORD EnumKey(DWORD index, std::string* name) const;
  DWORD EnumValue(DWORD index, std::string* name, DWORD* type = nullptr,
                  std::vector<uint8_t>* data = nullptr) const;
  DWORD QueryInfo(DWORD* subKeys, DWORD* values) const;

  // RegFlushKey: writes the hive's changes not yet flushed (ERROR_CANTWRITE, with
  // LastFileProblem, when the hive cannot be written: its file keeps the last flushed hive and the
  // changes stay pending), then checks that the key still exists.
  DWORD Flush() const;

 private:
  Key(Hive hive, std::string path, DWORD access)
      : hive_(hive), path_(std::move(path)), access_(access), open_(true) {}
  DWORD Check(DWORD need) const;
  Hive hive_ = Hive::LocalMachine;
  std::string path_;
  DWORD access_ = 0;
  bool open_ = false;
};

// A hive file found corrupt by this process since the root was set.
struct CorruptHiveReport {
  Hive hive;
  std::string movedTo;  // host path the corrupt file was renamed to ("" when the rename failed)
  std::string reason;   // what was wrong, with the line number
};
std::vector<CorruptHiveReport> CorruptHives();

// The hive's file on the host (under the root's registry/ folder).
std::string HiveFilePath(Hive hive);
// When the calling thread's last registry operation failed on a file (ERROR_CANTREAD,
// ERROR_CANTWRITE): the file and the reason ("<path>: <what failed>: <reason>"); else "".
std::string LastFileProblem();

// Writes every hive's changes not yet flushed. ERROR_CANTWRITE (LastFileProblem says which file
// and why) when a hive could not be written: its file keeps the last flushed hive.
DWORD FlushAll();

// The commit window: changes made within it go to disk in one replace when it has passed (0, the
// default: every change before its call returns). A failed write in the background is reported on
// stderr; the changes stay pending for the next flush.
void SetCommitWindow(std::chrono::milliseconds window);
std::chrono::milliseconds CommitWindow();

// For tests: the clock the commit window runs on, in milliseconds (nullptr: the host's steady
// clock), and one pass of the background writer (it writes the hives whose window has passed).
void SetCommitClockForTest(uint64_t (*nowMs)());
void CommitDueForTest();

// For tests: called in the middle of every hive write, after the temporary file has been
// written and synced and before it is renamed over the hive (nullptr to remove). A test that
// ends the process here shows what a crash at that point leaves behind.
void SetCommitHookForTest(void (*hook)());

// For tests: called in a forking thread before it waits for the hives to be free (nullptr to
// remove).
void SetForkHookForTest(void (*hook)());

}  // namespace plat::reg

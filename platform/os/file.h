// Files on the instrument's drives, opened by Windows path, with the run-time's two modes:
//   text (the default, as on the original run-time): "\n" is written as CR LF; CR LF is read as
//     "\n" (a CR without LF stays); a 0x1A byte ends the input;
//   binary ("b"): bytes as they are.
// Opening a folder fails (ERROR_ACCESS_DENIED), as does writing to a read-only file. Failures set
// the thread's last error (plat::GetLastError) with the Windows number.
//
// A File is used by one thread at a time.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/vfs.h"
#include "platform/os/wintypes.h"

// CreateFile access and dispositions.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

namespace plat::crt {

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // fopen: "r" read, "w" write (created or emptied), "a" append (created), each with "+" for
  // both directions, "b" binary or "t" text (default text), "x" with "w" fails when the file
  // exists. The run-time's other letters ("c", "n", "S", "R", "T", "D") are accepted and mean
  // nothing here. A bad mode fails with ERROR_INVALID_PARAMETER.
  bool Open(std::string_view path, std::string_view mode);
  // CreateFile (binary): access GENERIC_READ and/or GENERIC_WRITE; disposition CREATE_NEW (an
  // existing file fails with ERROR_FILE_EXISTS), CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS,
  // TRUNCATE_EXISTING. Like CreateFile, opening an existing file with CREATE_ALWAYS or
  // OPEN_ALWAYS succeeds with the last error ERROR_ALREADY_EXISTS.
  bool Create(std::string_view path, DWORD access, DWORD disposition);

  bool IsOpen() const { return fd_ >= 0; }
  // Writes what is buffered and closes; false when that write failed (the data is then lost,
  // and the last error says why, e.g. ERROR_DISK_FULL).
  bool Close();

  // fread / fwrite: whole items done.
  size_t Read(void* data, size_t size, size_t count);
  size_t Write(const void* data, size_t size, size_t count);
  // fgetc / ungetc (one character) / fputc; EOF (-1) at the end or on failure.
  int Getc();
  int Ungetc(int c);
  int Putc(int c);
  // fgets: at most size - 1 characters up to and including "\n", always terminated; null at the
  // end of the file with nothing read, or on failure.
  char* Gets(char* buffer, int size);
  // One line without its "\n"; false at the end of the file with nothing read.
  bool GetLine(std::string& line);
  // fputs: the text without a line end added; EOF on failure.
  int Puts(const char* text);
  // fprintf with the layer's formatting (three-digit exponents, "C" locale); the count written
  // or -1.
  int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int VPrintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

  // fseek / ftell on byte positions of the file (also in text mode). A position before the
  // start fails with ERROR_NEGATIVE_SEEK.
  bool Seek(int64_t offset, int origin);
  int64_t Tell();
  bool Eof() const { return eof_; }
  bool Error() const { return error_; }
  void ClearError() {
    eof_ = false;
    error_ = false;
  }
  bool Flush();
  // _filelength: the size in bytes (buffered writes included); -1 on failure.
  int64_t Length();
  // The file's times (GetFileTime); any pointer may be null.
  bool GetTimes(vfs::FileTime* creation, vfs::FileTime* lastAccess, vfs::FileTime* lastWrite);

  bool IsText() const { return text_; }
  // The file's full Windows path, with the case found on disk.
  const std::string& Path() const { return path_; }

 private:
  enum class Dir { kNone, kReading, kWriting };

  bool OpenResolved(std::string_view path, int flags, bool canRead, bool canWrite, bool text,
                    bool createNewIsFileExists);
  bool StartReading();
  bool StartWriting();
  bool Fill();
  int RawGet();
  int RawPeek();
  bool WriteRaw(const char* data, size_t n);
  bool FlushWrites();
  void Reset();

  int fd_ = -1;
  bool text_ = true;
  bool canRead_ = false;
  bool canWrite_ = false;
  bool append_ = false;
  bool eof_ = false;
  bool error_ = false;
  bool ctrlZ_ = false;  // text input ended at a 0x1A byte
  int pushback_ = -1;
  Dir dir_ = Dir::kNone;
  std::vector<char> rbuf_;
  size_t rpos_ = 0;
  size_t rend_ = 0;
  int64_t rstart_ = 0;  // file position of rbuf_[0]
  std::string wbuf_;
  std::string path_;
};

}  // namespace plat::crt

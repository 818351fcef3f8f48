// The thin file wrapper the program's own text and binary files go through (lists, logs, label
// lists): one stream on an instrument path, opened binary, so a line written on Windows keeps its
// carriage return when read back. Every operation on a closed wrapper does nothing and answers 0
// or false.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plat::crt {
class File;
}

class CScopeFile {
 public:
  enum eMode : int32_t { kRead = 0, kWrite = 1, kAppend = 2 };
  // The longest line ReadLine hands out; a longer one continues at the next call.
  static constexpr size_t kMaxLineChars = 254;

  CScopeFile();
  ~CScopeFile();
  CScopeFile(const CScopeFile&) = delete;
  CScopeFile& operator=(const CScopeFile&) = delete;

  // Closes an open stream first; read ("rb"), create ("wb") or append ("ab"); another mode leaves
  // the wrapper closed. True when a stream is open afterwards.
  bool Open(const std::string& path, int32_t mode);
  void Close();
  bool IsOpen() const;
  // The file can be opened for reading (a folder cannot).
  static bool Exists(const std::string& path);
  size_t Read(void* buffer, size_t count);
  size_t Write(const void* data, size_t count);
  // The text and a line feed.
  void WriteLine(const std::string& text);
  // The next line up to, not including, its line feed; false at the end of the file.
  bool ReadLine(std::string& line);
  // Moves to the end and answers that position, the length; the position stays there.
  int64_t GetLength();

 private:
  std::unique_ptr<plat::crt::File> file_;
};

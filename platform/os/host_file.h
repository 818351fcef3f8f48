// Whole files that the program keeps on the host: replaced durably, read to a bound.
//
// ReplaceFile puts new contents in place of a file so that a crash or a failure at any moment
// leaves either the old file or the new one, never a mixture: the bytes go to a temporary file in
// the same folder, which is synced, renamed over the target, and then the folder is synced so
// that the rename itself survives a power loss. On any failure before the rename the temporary
// file is removed and the target is untouched. A crash (not a failure) may leave a temporary
// file behind: it is named ".<name>.tmp-<pid>-<n>" and is never read.
//
// A failure fills a FileProblem: its text names the file and the reason ("<path>: <what failed>:
// <reason>"), ready for a message, and its errno says what went wrong.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

struct FileProblem {
  std::string text;
  int error = 0;  // errno; 0 when no host error stands behind it (e.g. "not a regular file")
};

struct ReplaceOptions {
  // Permissions of a new file (the process's umask applies); an existing file keeps its own.
  unsigned mode = 0666;
  // Called with the synced temporary file just before the rename; returning false fails the
  // replacement (the callback fills `problem`; the temporary file is removed).
  std::function<bool(const std::string& tempPath, FileProblem* problem)> beforeRename;
};

// Replaces `hostPath` with `data`. False with `problem` (when given) naming the file and the
// reason; the old file is then intact and no temporary file remains.
bool ReplaceFile(const std::string& hostPath, std::string_view data, FileProblem* problem,
                 const ReplaceOptions& options = {});

// Removes the temporary files that replacements in the host folder `hostFolder` left when their
// process was killed (".<name>.tmp-<pid>-<n>" of a process that no longer runs; a regular file
// only). Returns how many it removed.
int RemoveStaleTemporaries(const std::string& hostFolder);

// Reads at most `limit` bytes from the start of the regular file `hostPath` into `out`; a
// shorter file is read whole. A missing file fails with the error ENOENT; anything that is not a
// regular file, or an error while reading, fails as well, `problem` naming the file and why.
bool ReadFilePrefix(const std::string& hostPath, size_t limit, std::string* out,
                    FileProblem* problem);

// Reads the whole regular file `hostPath` into `out` when it holds at most `maxBytes` bytes; a
// larger file fails ("larger than N bytes", error EFBIG), as ReadFilePrefix fails on the rest.
bool ReadWholeRegularFile(const std::string& hostPath, size_t maxBytes, std::string* out,
                          FileProblem* problem);

// Opens the regular file `hostPath` as fopen would with `mode` ("r", "rb", "w", ...), without
// blocking on a FIFO or a device in its place, which it refuses (null, errno EINVAL for them).
std::FILE* OpenRegularFile(const std::string& hostPath, const char* mode);

// {"<path>: <what>: <strerror(error)>", error} (without the reason when error is 0).
FileProblem DescribeFileProblem(const std::string& path, std::string_view what, int error);

namespace testhooks {
// The steps of a replacement at which a test can inject a failure.
enum class ReplaceStep { kNone, kCreate, kWrite, kSync, kRename };
// From now on every replacement fails at `step` with `error` (errno); a failure at kWrite writes
// part of the data first. kNone switches the injection off.
void FailReplaceAt(ReplaceStep step, int error);
// Bytes read by ReadFilePrefix in this process so far.
uint64_t BytesReadFromHostFiles();
}  // namespace testhooks

}  // namespace plat

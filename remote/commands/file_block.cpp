#include "platform/os/host_file.h"
#include "remote/commands/file_block.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/os/vfs.h"
#include "remote/lang/pxl_output.h"
#include "remote/reply.h"

namespace {

// The bytes of the block reply on its way out. Commands run one at a time on the GUI thread, and
// a session sends its reply before its next command runs.
std::vector<uint8_t>& PendingBlock() {
  static std::vector<uint8_t> block;
  return block;
}

int32_t ProducePendingBlock(uint8_t** cursor, uint32_t room, int32_t, int32_t) {
  const std::vector<uint8_t>& block = PendingBlock();
  const size_t n = std::min<size_t>(room, block.size());
  std::copy_n(block.begin(), n, *cursor);
  *cursor += n;
  return 1;
}

}  // namespace

// The largest file sent as one block: beyond the largest record file the instrument writes.
constexpr size_t kMaxBlockFileBytes = size_t{1} << 30;

bool ReadWholeFile(const std::string& name, std::vector<uint8_t>* out) {
  plat::vfs::Resolved where;
  if (!plat::vfs::Sandbox().Check(name, &where) || !where.exists || plat::vfs::IsDirectory(name))
    return false;
  std::string bytes;
  plat::FileProblem problem;
  if (!plat::ReadWholeRegularFile(where.hostPath, kMaxBlockFileBytes, &bytes, &problem)) {
    std::fprintf(stderr, "Vantor: file not sent: %s\n", problem.text.c_str());
    return false;
  }
  out->assign(bytes.begin(), bytes.end());
  return true;
}

pxl_status ReplyWithBlock(sPxlParser* context, sStreamedBlockReply* reply,
                          std::vector<uint8_t> bytes) {
  *reply = {};
  const char* header = nullptr;
  if (!BeginQueryReply(&header, context)) return PXL_ERR_BAD_CALL;
  reply->header = header;
  reply->headerLength = header ? static_cast<uint32_t>(std::strlen(header)) : 0;
  if (bytes.size() > UINT32_MAX) bytes.clear();
  PendingBlock() = std::move(bytes);
  reply->hasData = 1;
  reply->count = static_cast<uint32_t>(PendingBlock().size());
  reply->totalBytes = reply->count;
  reply->producer = ProducePendingBlock;
  return 0;
}

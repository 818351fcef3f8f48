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

bool ReadWholeFile(const std::string& name, std::vector<uint8_t>* out) {
  plat::vfs::Resolved where;
  if (!plat::vfs::Sandbox().Check(name, &where) || !where.exists || plat::vfs::IsDirectory(name))
    return false;
  std::ifstream in(where.hostPath, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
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

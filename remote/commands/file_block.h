// A block reply made of bytes the handler holds: a file read whole (GETFILE?, the screen image of
// DISPlay:DATA?) or a block built in memory (the learn string), kept until the reply has gone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "remote/lang/pxl_base.h"

struct sPxlParser;
struct sStreamedBlockReply;

// The file's bytes through the file tree's sandbox; false when it cannot be read (a folder, a
// missing file, a name outside the tree).
bool ReadWholeFile(const std::string& name, std::vector<uint8_t>* out);

// Starts the reply and hands it `bytes` as a definite-length block.
pxl_status ReplyWithBlock(sPxlParser* context, sStreamedBlockReply* reply,
                          std::vector<uint8_t> bytes);

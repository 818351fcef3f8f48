// Reading a mask file (.msk): the magic "MASK_FILE_712XX", an optional quoted title (at most 23
// characters kept), polygon records (number 1-32, vertex count at most 642, that many x y pairs)
// and an optional SETUP block of commands that restores the settings the mask was made for.
//
// A file is read whole (at most 4 MiB) before anything changes; a file without the magic keeps
// the mask in force. A record whose number lies outside 1-32 ends the records silently; a vertex
// count above the limit, negative or unreadable shows message 130 and ends them; a polygon whose
// edges cross stays invalid (message 129).
#pragma once
#include <cstddef>
#include <string>

// The largest mask file read.
constexpr size_t kMaskFileMaxBytes = 4u * 1024u * 1024u;
// Messages of the load.
constexpr int32_t kMsgMaskLoading = 19;       // "Loading, please wait a moment..."
constexpr int32_t kMsgMaskUnknownFile = 112;  // "Unknown file type."

// The state of the mask files that outlives one load.
struct sMaskFileState {
  bool remote = false;          // reports go to the remote error queue, not to boxes
  bool setupRunning = false;    // a SETUP block runs
  bool setupDone = false;       // the last SETUP block ended
  bool startupRestore = false;  // the start-up recall restores the mask in force
  std::string userMaskPath;     // the last mask file loaded from a user's file
};
sMaskFileState& MaskFileState();

// Loads a mask from a file (see above). `runSetup` runs its SETUP block, `applyInvert` applies
// the invert-mask setting, `showProgress` (a load a user or a remote command asked for) shows
// the progress and failure messages and copies the file to Align.msk.
void ReadMaskFile(bool remote, const std::string& path, bool runSetup, bool applyInvert,
                  bool showProgress);

// Parses a mask text already in memory into the polygon slots; false (nothing changed) when the
// magic is wrong. `text` is cut in place.
bool LoadMaskFile(const std::string& path, std::string& text, bool runSetup, bool applyInvert);

// The fixed mask files under C:\scope\temp: Current.msk, the mask in force (written after every
// load and change, read back at start-up), Align.msk, the last mask loaded from a user's file
// (the alignment reloads it with its SETUP block), and Undo.msk, the mask a clear removed. They
// are kept read-only between uses.
#pragma once
#include <string>

inline constexpr const char* kCurrentMaskPath = "C:\\scope\\temp\\Current.msk";
inline constexpr const char* kAlignMaskPath = "C:\\scope\\temp\\Align.msk";
inline constexpr const char* kUndoMaskPath = "C:\\scope\\temp\\Undo.msk";
inline constexpr const char* kPreMaskSetupPath = "C:\\scope\\temp\\PreMaskEnable.set";

// Writes the mask in force to Current.msk.
void SaveCurrentMask();
// At the start-up recall only: loads Current.msk when it exists (no SETUP block, no inversion).
void RestoreCurrentMask();
// Loads Align.msk when it exists, with its SETUP block and the inversion; false when there is none.
bool LoadAlignMask();
// Records `path` as the user mask path and copies the file to Align.msk.
void CopyToAlignMask(const std::string& path);
// A setup recall relinks the mask of its user mask path: copied to Align.msk when the file still
// exists, else the user is told (not in remote use) and Align.msk is removed.
void RelinkUserMask(bool remoteMode);
// Current.msk moves to Undo.msk (a clear).
void MoveCurrentMaskToUndo();

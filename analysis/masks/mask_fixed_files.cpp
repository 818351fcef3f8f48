/*
 * Keeps the fixed mask files in step with the mask in force by saving, loading, copying and
 * deleting them through the mask reader and writer. Each change of a file first lifts its
 * read-only attribute, and a file that remains gets it back afterwards. The user mask path and the
 * start-up flag are shared through MaskFileState.
 */
#include "analysis/masks/mask_fixed_files.h"

#include "analysis/masks/mask_file_reader.h"
#include "analysis/masks/mask_file_writer.h"
#include "analysis/masks/mask_neighbours.h"
#include "analysis/masks/mask_scaling.h"
#include "platform/os/vfs.h"

namespace mask_fixed_files {

constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;
constexpr DWORD kWritable = FILE_ATTRIBUTE_NORMAL;

void MakeWritable(const char* path) {
  if (plat::vfs::Exists(path)) plat::vfs::SetFileAttributes(path, kWritable);
}
void MakeReadOnly(const char* path) {
  if (plat::vfs::Exists(path)) plat::vfs::SetFileAttributes(path, kReadOnly);
}

}  // namespace mask_fixed_files

void SaveCurrentMask() {
  mask_fixed_files::MakeWritable(kCurrentMaskPath);
  // The save also sets the shared `remote` flag to false and pauses the acquisition, as every
  // SaveMaskFile call does.
  SaveMaskFile(false, kCurrentMaskPath, false);
  mask_fixed_files::MakeReadOnly(kCurrentMaskPath);
}

void RestoreCurrentMask() {
  sMaskFileState& files = MaskFileState();
  if (files.startupRestore && plat::vfs::Exists(kCurrentMaskPath))
    ReadMaskFile(false, kCurrentMaskPath, false, false, false);
  // The flag is good for one call: it is cleared even when there was no file to load.
  files.startupRestore = false;
}

bool LoadAlignMask() {
  if (!plat::vfs::Exists(kAlignMaskPath)) return false;
  // `showProgress` is false because a load with progress copies its file to Align.msk, here the
  // very file being read.
  ReadMaskFile(false, kAlignMaskPath, true, true, false);
  return true;
}

void CopyToAlignMask(const std::string& path) {
  MaskFileState().userMaskPath = path;
  if (path == kAlignMaskPath) return;
  mask_fixed_files::MakeWritable(kAlignMaskPath);
  plat::vfs::CopyFile(path, kAlignMaskPath, false);
  mask_fixed_files::MakeReadOnly(kAlignMaskPath);
}

void RelinkUserMask(bool remoteMode) {
  // The recall that calls this wrote the slots back as they were saved with its switch.
  MaskInForceFollowsSwitch();
  const std::string path = MaskFileState().userMaskPath;
  if (!path.empty() && plat::vfs::Exists(path)) {
    CopyToAlignMask(path);
    SaveCurrentMask();
    return;
  }
  if (!remoteMode && !path.empty())
    MaskNeighbours().MessageBox("Load Setup was unable to find the file:\n\n" + path +
                                    "\n\nIt is recommended that the original mask file be \n"
                                    "loaded using the Mask Test dialog.\n",
                                kMaskBoxOk);
  // With the user's file gone, the mask in force is still saved, but Align.msk must go:
  // LoadAlignMask would otherwise bring back a mask that no longer belongs to this setup.
  SaveCurrentMask();
  if (plat::vfs::Exists(kAlignMaskPath)) {
    mask_fixed_files::MakeWritable(kAlignMaskPath);
    plat::vfs::DeleteFile(kAlignMaskPath);
  }
}

void MoveCurrentMaskToUndo() {
  if (!plat::vfs::Exists(kCurrentMaskPath)) return;
  mask_fixed_files::MakeWritable(kUndoMaskPath);
  mask_fixed_files::MakeWritable(kCurrentMaskPath);
  plat::vfs::CopyFile(kCurrentMaskPath, kUndoMaskPath, false);
  mask_fixed_files::MakeReadOnly(kUndoMaskPath);
  plat::vfs::DeleteFile(kCurrentMaskPath);
}

// The file dialog of the system: a modal dialog over the drives of plat::vfs that picks a file
// to open or a name to save under. A folder list (the folder above, the sub-folders and the
// drives), a file list filtered by the chosen file type, a file-name box, a file-type list, OK
// and Cancel. A caller's own panel (a hook template with its procedure) is placed beside them
// and hears the dialog's initialisation and type changes.
//
// A name that is not valid, a folder that does not exist or (to open) a file that does not exist
// are refused with a box that says so; the dialog stays open. Saving over a file asks first when
// asked to. Every name stays inside the drives (plat::vfs).
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/windef.h"
#include "platform/ui/winuser.h"

// Flags of OPENFILENAME.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

// The dialog's items.
constexpr int kFileDlgFileListId = 1120;
constexpr int kFileDlgFolderListId = 1121;
constexpr int kFileDlgTypeListId = 1136;
constexpr int kFileDlgFolderTextId = 1088;
constexpr int kFileDlgNameBoxId = 1148;

// Notifications to the hook procedure (WM_NOTIFY, an OFNOTIFY).
constexpr UINT CDN_INITDONE = static_cast<UINT>(-601);
constexpr UINT CDN_TYPECHANGE = static_cast<UINT>(-607);

// The longest path.
constexpr size_t kFileDlgMaxPath = 260;

struct OPENFILENAME {
  DWORD lStructSize = 0;
  HWND hwndOwner;
  // Pairs of description and pattern, each ended by a zero, the whole by an empty string
  // ("Waveform\0*.wfm\0\0"); a pattern may list several ("*.bmp;*.png").
  std::string filter;
  DWORD nFilterIndex = 1;  // 1-based; in and out
  // In: the initial name (or a path whose folder opens); out: the chosen full path.
  std::string file;
  std::string initialDir;
  std::string title;
  // Without a dot: the extension a chosen name without one is given ("msk" makes "eye" eye.msk),
  // before the name is checked.
  std::string defaultExt;
  DWORD Flags = 0;
  LPARAM lCustData = 0;
  // With OFN_ENABLEHOOK: the caller's panel and its procedure (WM_INITDIALOG gets this record).
  DLGPROC lpfnHook = nullptr;
  std::optional<ui::DialogTemplate> hookTemplate;
  // Out: the code the dialog ended with (1 a file was chosen, 2 cancelled, another code when the
  // dialog was ended from outside; -1 when it could not run).
  INT_PTR endCode = 0;
};

struct OFNOTIFY {
  NMHDR hdr;  // code: CDN_INITDONE or CDN_TYPECHANGE
  OPENFILENAME* lpOFN = nullptr;
};

namespace ui {

// Run the dialog modally; TRUE with ofn->file set when a file was chosen, FALSE when cancelled
// (or ended with another code).
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);

// The pattern of filter `index` (1-based) of a filter string; empty when there is none.
std::string FilterPatternAt(const std::string& filter, DWORD index);
// The number of filters in a filter string.
DWORD FilterCount(const std::string& filter);

}  // namespace ui

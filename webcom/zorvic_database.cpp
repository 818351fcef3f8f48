/*
 * Answers questions about projects and pages straight from the folder tree and keeps no index, so
 * a listing shows the disk as it is at that moment. Call picks the member by dispid and works from
 * root_ and pageFolder_, which the constructor fills without a page context and OnStartPage
 * refills from the page's own. Listings are strings joined with "&", "^" and "%". Making a page
 * creates its folder first and then has the object's own Scope save the instrument's files into
 * it.
 */
#include "platform/os/host_file.h"
#include "webcom/zorvic_database.h"

#include <ctime>
#include <vector>

#include "platform/os/config.h"
#include "platform/os/vfs.h"
#include "webcom/page_context.h"
#include "webcom/page_paths.h"
#include "webcom/zorvic_module.h"
#include "webcom/zorvic_scope.h"

namespace zorvic {

const com::Guid CLSID_Database{0x3F9A6C43, 0x2B7D, 0x4E15, {0x8C, 0x03, 0x5A, 0x91, 0xD2, 0x6E, 0x0B, 0x71}};
const com::Guid DIID_Database{0x3F9A6C44, 0x2B7D, 0x4E15, {0x8C, 0x03, 0x5A, 0x91, 0xD2, 0x6E, 0x0B, 0x71}};

namespace zorvic_database {

using com::Variant;
using com::VT_BSTR;
using com::VT_DISPATCH;
using com::VT_EMPTY;
using com::VT_I4;

const com::sDispMember kMembers[] = {
    {"ProjectNames", {}, VT_BSTR},
    {"PageTitles", {VT_BSTR}, VT_BSTR},
    {"PagesByDate", {}, VT_BSTR},
    {"CreatePageFiles", {VT_BSTR, VT_BSTR, VT_BSTR}, VT_BSTR},
    {"URLOfPage", {VT_BSTR, VT_BSTR}, VT_BSTR},
    {"DataFields", {}, VT_BSTR},
    {"URLs", {}, VT_BSTR},
    {"OnStartPage", {VT_DISPATCH}, VT_I4},
    {"OnEndPage", {}, VT_I4},
    {"ProjectName", {}, VT_BSTR},
    {"PageTitle", {}, VT_BSTR},
};

// Counts the rows of kMembers from 1, so both must keep the same order: PageTitles is the second
// row and kPageTitles is 2. A row inserted in only one of them shifts the later members onto the
// wrong case.
enum eMember : int32_t {
  kProjectNames = 1, kPageTitles, kPagesByDate, kCreatePageFiles, kURLOfPage, kDataFields, kURLs,
  kOnStartPage, kOnEndPage, kProjectName, kPageTitle,
};

constexpr const char* kTemplates[] = {"pagetemp.asp", "loadch1.asp", "loadch2.asp",
                                      "loadch3.asp", "loadch4.asp", "loadset.asp"};
constexpr DWORD kHiddenAttribute = 0x2;
constexpr DWORD kDirectoryAttribute = 0x10;
constexpr int32_t kChannels = 4;
// Page folders tried after the title itself (Title2, Title3, ...).
constexpr int32_t kMaxSuffix = 100000;

// The visible sub-folders of `folder`, in the order the file system gives.
std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<plat::vfs::FindData> entries;
  std::vector<std::string> names;
  // A failed search gives an empty list, the same as a folder without sub-folders.
  if (!plat::vfs::FindAll(JoinPath(folder, "*.*"), entries)) return names;
  for (const auto& e : entries) {
    if (!(e.attributes & kDirectoryAttribute) || (e.attributes & kHiddenAttribute)) continue;
    if (e.name == "." || e.name == ".." || (!e.name.empty() && e.name.front() == '.')) continue;
    names.push_back(e.name);
  }
  return names;
}

// Puts the count before the names: "A" and "B" give "2&A&B", and no names give "0&".
std::string NameList(const std::vector<std::string>& names) {
  std::string out = std::to_string(names.size()) + "&";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? "&" : "") + names[i];
  return out;
}

// Gives an empty string when either name is not plain or either folder is missing. The names are
// checked before they are joined to the root, so a rejected one is not looked up.
std::string UrlOfPage(const std::string& root, const std::string& project, const std::string& title) {
  if (!IsPlainName(project) || !IsPlainName(title)) return {};
  if (!plat::vfs::IsDirectory(JoinPath(root, project)) ||
      !plat::vfs::IsDirectory(JoinPath(JoinPath(root, project), title)))
    return {};
  return "http://" + LoopbackHostName() + "/" + project + "/" + title + "/pagetemp.asp";
}

std::string ReadText(const std::string& path) {
  const std::string host = plat::vfs::ToHostPath(path);
  std::string out;
  FILE* f = host.empty() ? nullptr : plat::OpenRegularFile(host, "rb");
  if (!f) return out;
  // Up to nine bytes are read at a time. When a piece holds "AB", a zero byte and "CDEFGH", "AB"
  // is kept, the other seven bytes are dropped and reading goes on with the next piece.
  char piece[9];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) {
    // A zero byte ends its piece.
    size_t keep = 0;
    while (keep < n && piece[keep] != '\0') ++keep;
    out.append(piece, keep);
  }
  std::fclose(f);
  // Text mode: CR LF reads as LF.
  std::string text;
  // This runs over the joined text, not over each piece, so a CR that ends one piece still meets
  // the LF that starts the next. A CR with no LF behind it stays.
  for (size_t i = 0; i < out.size(); ++i)
    if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) text += out[i];
  return text;
}

}  // namespace zorvic_database

std::string LoopbackHostName() { return plat::config::Get("web.host", "localhost"); }

// The object holds one reference to a Scope of its own, which the destructor gives back.
cDatabase::cDatabase() : cDispatchObject(DIID_Database, zorvic_database::kMembers, &ZorvicModule()), scope_(new cScope()) {
  FoldersFromContext(nullptr, &root_, &pageFolder_);
}

cDatabase::~cDatabase() { scope_->Release(); }

// The cases index a without looking at its size, so the caller must supply the arguments that
// kMembers lists. The result is cleared first, and a member with nothing to answer leaves it that
// way.
com::HRESULT cDatabase::Call(int32_t dispid, std::vector<com::Variant>& a, com::Variant* r) {
  using namespace zorvic_database;
  *r = Variant();
  switch (dispid) {
    case kProjectNames: *r = Variant::Str(NameList(SubFolders(root_))); return com::S_OK;
    case kPageTitles:
      if (!IsPlainName(a[0].bstr)) return com::E_INVALIDARG;
      *r = Variant::Str(NameList(SubFolders(JoinPath(root_, a[0].bstr))));
      return com::S_OK;
    case kPagesByDate: {
      std::string list;
      for (const std::string& project : SubFolders(root_)) {
        for (const std::string& title : SubFolders(JoinPath(root_, project))) {
          plat::vfs::FileInfo info;
          // A folder counts as a page here only if it holds data.dat, whose last write time
          // becomes the page's date.
          if (!plat::vfs::GetFileInfo(JoinPath(JoinPath(JoinPath(root_, project), title), "data.dat"), info))
            continue;
          const std::time_t t = static_cast<std::time_t>(plat::vfs::FileTimeToUnixSeconds(info.lastWriteTime));
          char date[64] = "";
          std::tm local{};
          if (localtime_r(&t, &local)) std::strftime(date, sizeof date, "%B %d, %Y %H:%M", &local);
          // One entry reads date^project%title%url, and "&" parts it from the next. Entries follow
          // the order of the folder walk. If the local time cannot be worked out, the date part is
          // empty.
          list += std::string(date) + "^" + project + "%" + title + "%" + UrlOfPage(root_, project, title) + "&";
        }
      }
      if (!list.empty()) list.pop_back();
      *r = Variant::Str(list);
      return com::S_OK;
    }
    case kCreatePageFiles: {
      const std::string& project = a[0].bstr;
      std::string title = a[1].bstr;
      if (!IsPlainName(project) || !IsPlainName(title)) return com::E_INVALIDARG;
      const std::string projectFolder = JoinPath(root_, project);
      if (!plat::vfs::IsDirectory(projectFolder)) plat::vfs::CreateDirectories(projectFolder);
      std::string pageFolder = JoinPath(projectFolder, title);
      if (plat::vfs::Exists(pageFolder)) {
        // A taken title gets the first free number from 2 up: with "Trace" and "Trace2" present,
        // the new page is "Trace3". The numbered name must pass the plain-name check again.
        int32_t n = 2;
        while (n < kMaxSuffix && plat::vfs::Exists(pageFolder + std::to_string(n))) ++n;
        if (n >= kMaxSuffix || !IsPlainName(title + std::to_string(n))) return com::E_INVALIDARG;
        // Title and folder must change together, because the Scope saves and the returned path are
        // built from the title.
        title += std::to_string(n);
        pageFolder += std::to_string(n);
      }
      plat::vfs::CreateDirectory(pageFolder);
      plat::vfs::ReplaceFileContents(JoinPath(pageFolder, "data.dat"), a[2].bstr);
      for (const char* file : kTemplates)
        plat::vfs::CopyFile(JoinPath(root_, file), JoinPath(pageFolder, file), false);
      Variant ignored;
      // These saves name files inside the page folder, so it has to exist by now. Without an
      // instrument they do nothing, and the page is still made.
      scope_->SaveSetup(project, title, &ignored);
      scope_->SaveScreen(project, title, false, &ignored);
      const Variant on = scope_->ChannelsOn();
      // The Scope's fallback mask comes as VT_UI1; any other type is read from i2. Bit 0 stands
      // for channel 1, so a mask of 5 saves channels 1 and 3.
      const int32_t bits = on.vt == com::VT_UI1 ? on.ui1 : on.i2;
      for (int32_t ch = 1; ch <= kChannels; ++ch)
        if (bits & (1 << (ch - 1))) scope_->SaveWaveform(project, title, ch, &ignored);
      *r = Variant::Str(project + "/" + title + "/pagetemp.asp");
      return com::S_OK;
    }
    case kURLOfPage: {
      const std::string url = UrlOfPage(root_, a[0].bstr, a[1].bstr);
      if (!url.empty()) *r = Variant::Str(url);
      return com::S_OK;
    }
    case kDataFields: *r = Variant::Str(ReadText(JoinPath(pageFolder_, "data.dat"))); return com::S_OK;
    case kURLs: *r = Variant::Str("screen=" + JoinPath(pageFolder_, "screen.gif")); return com::S_OK;
    // The outcome travels in the result value, while the call itself returns S_OK. The Scope is
    // given the context only after this object has taken its own folders from it.
    case kOnStartPage: {
      com::HRESULT hr = FoldersFromContext(a[0].pdisp, &root_, &pageFolder_) ? com::S_OK : com::E_FAIL;
      if (hr == com::S_OK) hr = scope_->StartPage(a[0].pdisp);
      *r = Variant::I4(hr);
      return com::S_OK;
    }
    case kOnEndPage: *r = Variant::I4(com::S_OK); return com::S_OK;
    case kProjectName:
    case kPageTitle: *r = Variant::Str(pageFolder_); return com::S_OK;
    default: return com::DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace zorvic

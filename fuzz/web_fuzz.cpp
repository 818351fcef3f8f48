// Fuzz target: the web pages' member dispatch and path building. The input names an object
// (Scope or Database), a member and its fields (separated by NUL bytes), and a page path; every
// member runs without the instrument (its "not connected" answers) on a private root. Every path
// the path builder accepts must lie inside the web root, without a ".." component.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/os/vfs.h"
#include "webcom/page_context.h"
#include "webcom/page_paths.h"
#include "webcom/zorvic_module.h"

namespace {

std::vector<std::string> Split(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && parts.size() < 8) parts.emplace_back();
    else parts.back() += static_cast<char>(data[i]);
  }
  return parts;
}

void CheckInside(const std::string& path) {
  const std::string root = zorvic::kWebRoot;
  if (path.compare(0, root.size(), root) != 0) std::abort();
  if (path.find('/') != std::string::npos) std::abort();
  if (path.size() > root.size() && path[root.size()] != '\\') std::abort();
  size_t start = root.size();
  while (start < path.size()) {
    const size_t end = path.find('\\', start + 1);
    const std::string part = path.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    if (part == ".." || part == "." || part.empty()) std::abort();
    if (end == std::string::npos) break;
    start = end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/web-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  setenv("VANTOR_ROOT", folder, 1);
  zorvic::DllRegisterServer();
  plat::vfs::CreateDirectories(zorvic::kWebRoot);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool database = data[0] & 1;
  std::vector<std::string> parts = Split(data + 1, size - 1);
  // Path building on its own.
  std::string out;
  if (zorvic::ResolveInsideRoot(zorvic::kWebRoot, parts[0], &out)) CheckInside(out);
  if (zorvic::PageFolderOf(zorvic::kWebRoot, parts[0], &out)) CheckInside(out);
  // A member call: parts[0] the page, parts[1] the member, the rest its fields.
  if (parts.size() < 2) return 0;
  void* object = nullptr;
  if (com::CoCreateInstance(database ? "ZORVIC.DATABASE" : "ZORVIC.SCOPE", com::IID_IDispatch, &object) != com::S_OK)
    std::abort();
  auto* dispatch = static_cast<com::IDispatch*>(object);
  com::IDispatch* context = nullptr;
  if (zorvic::PageFolderOf(zorvic::kWebRoot, parts[0], &out)) context = zorvic::NewPageContext(zorvic::kWebRoot, out);
  com::Variant started;
  com::InvokeByName(dispatch, "OnStartPage", {com::Variant::Dispatch(context)}, &started);
  if (context) context->Release();
  std::vector<com::Variant> args;
  for (size_t i = 2; i < parts.size(); ++i) args.push_back(com::Variant::Str(parts[i]));
  com::Variant result;
  com::InvokeByName(dispatch, parts[1], args, &result);
  dispatch->Release();
  return 0;
}

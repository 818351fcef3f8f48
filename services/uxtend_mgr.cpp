#include "services/uxtend_mgr.h"

#include "core/startup_trace.h"
#include "platform/os/file.h"

cUxtendMgr g_UxtendMgr;

void cUxtendMgr::Reset() {
  TraceStartupCall("cUxtendMgr::Reset");
  loaded_.clear();
}

bool cUxtendMgr::Load(const char* path) {
  TraceStartupCall("cUxtendMgr::Load");
  if (!path) return false;
  plat::crt::File f;
  if (!f.Open(path, "rb")) return false;
  f.Close();
  loaded_.emplace_back(path);
  return true;
}

void cUxtendMgr::BuildMenuEntries() { TraceStartupCall("cUxtendMgr::BuildMenuEntries"); }

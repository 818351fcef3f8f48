/*
 * Loads the HTTP module on demand and hands out listeners made by its entry function. ListenHttp
 * takes the lock, lets Entry find or load the module, and calls the entry function after the lock
 * is released. The entry pointer is the only record of a loaded module; it is atomic so that
 * HttpModuleLoaded can read it without the lock.
 */
#include "webcom/http_loader.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace zorvic {

namespace http_loader {

std::mutex g_loadLock;
std::atomic<zorvic_http::ListenEntry> g_entry{nullptr};

// Lock held. The module's entry, loading the module when it is not loaded yet.
zorvic_http::ListenEntry Entry(std::string* problem) {
  if (zorvic_http::ListenEntry entry = g_entry.load()) return entry;
  void* module = ::dlopen(VANTOR_HTTP_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = ::dlerror();
    if (problem) *problem = std::string("web server: the HTTP module cannot be loaded: ") + (why ? why : VANTOR_HTTP_MODULE);
    return nullptr;
  }
  // A failed load stores nothing in g_entry, so the next ListenHttp tries again from the start.
  auto entry = reinterpret_cast<zorvic_http::ListenEntry>(::dlsym(module, zorvic_http::kListenEntryName));
  if (!entry) {
    if (problem) *problem = std::string("web server: the HTTP module has no ") + zorvic_http::kListenEntryName;
    ::dlclose(module);
    return nullptr;
  }
  g_entry = entry;  // the module stays loaded from now on
  return entry;
}

}  // namespace http_loader

std::unique_ptr<zorvic_http::Listener> ListenHttp(zorvic_http::Handler& handler,
                                                  const zorvic_http::sListen& how,
                                                  std::string* problem) {
  zorvic_http::ListenEntry entry = nullptr;
  {
    std::lock_guard<std::mutex> hold(http_loader::g_loadLock);
    entry = http_loader::Entry(problem);
  }
  // Entry has already put the reason into *problem.
  if (!entry) return nullptr;
  return std::unique_ptr<zorvic_http::Listener>(entry(&handler, &how, problem));
}

bool HttpModuleLoaded() { return http_loader::g_entry.load() != nullptr; }

}  // namespace zorvic

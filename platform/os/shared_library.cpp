/*
 * Opens a library at construction and looks functions up by name, turning loader failures into
 * readable text.
 */
#include "platform/os/shared_library.h"

#include <dlfcn.h>

namespace plat {

cSharedLibrary::cSharedLibrary(const char* fileName) : fileName_(fileName) {
  // RTLD_NOW makes unresolved functions fail here, not when first called.
  handle_ = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    problem_ = "the library " + fileName_ + " cannot be loaded" + (why ? std::string(": ") + why : "");
  }
}

void* cSharedLibrary::Symbol(const char* name) {
  if (!handle_) return nullptr;
  void* found = ::dlsym(handle_, name);
  // Later misses keep the first message.
  if (!found && problem_.empty()) problem_ = "the library " + fileName_ + " has no function " + name;
  return found;
}

}  // namespace plat

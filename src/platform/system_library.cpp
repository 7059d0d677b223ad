#include "platform/system_library.h"

#include <dlfcn.h>

namespace dravolint::platform {

namespace {

std::string last_dl_error() {
  const char* text = ::dlerror();
  return text != nullptr ? std::string(text) : std::string("unknown error");
}

}  // namespace

SystemLibrary::SystemLibrary(const char* soname) : soname_(soname) {
  // Never closed: the functions bound from it are kept for the life of the process.
  handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) error_ = soname_ + " could not be loaded: " + last_dl_error();
}

void* SystemLibrary::find(const char* name) {
  if (handle_ == nullptr) return nullptr;
  ::dlerror();
  void* found = ::dlsym(handle_, name);
  if (found == nullptr && error_.empty()) {
    error_ = soname_ + " has no function " + name + ": " + last_dl_error();
  }
  return found;
}

}  // namespace dravolint::platform

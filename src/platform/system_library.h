// platform/system_library.h: a system library opened when it is first needed, not at start.
//
// libcurl, libsecret and GIO bring some forty libraries with them. Linked into a program,
// every start (each `dravolint-invoke` call, each fresh scan) mapped and relocated all of
// them, about 30 ms and 9 MB, though most commands never send a request, read a key or open
// a file. So those three are opened here on first use, once per process, and never closed;
// a library that is already in the process (the desktop program's GTK brings GIO) is shared.
//
//   SystemLibrary curl("libcurl.so.4");
//   decltype(&::curl_easy_init) easy_init = nullptr;
//   curl.bind(easy_init, "curl_easy_init");
//   if (!curl.error().empty()) ... the sentence says which library or function is missing ...
#pragma once
#include <string>

namespace dravolint::platform {

class SystemLibrary {
 public:
  // Opens the library by its soname ("libcurl.so.4"), resolving all its names now.
  explicit SystemLibrary(const char* soname);
  SystemLibrary(const SystemLibrary&) = delete;
  SystemLibrary& operator=(const SystemLibrary&) = delete;

  // Sets `function` to the function called `name` in the library or one it depends on;
  // leaves it null and records the error when the library or the name is missing.
  template <typename Function>
  void bind(Function& function, const char* name) {
    function = reinterpret_cast<Function>(find(name));
  }

  // "" while the library is open and every bound name was found; otherwise the first
  // failure, e.g. "libcurl.so.4 could not be loaded: libcurl.so.4: cannot open shared
  // object file: No such file or directory".
  const std::string& error() const { return error_; }

 private:
  void* find(const char* name);

  std::string soname_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace dravolint::platform

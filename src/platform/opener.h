// platform/opener.h: handing web addresses and paths to the desktop.
//
// The opener never runs a shell and never builds a command line: GIO looks up the user's
// default handler for the address or the file's type and starts it. Deciding *what* may be
// opened is the caller's job (the command layer refuses non-web addresses and unsafe file
// types before it gets here).
#pragma once
#include <memory>
#include <string>

#include "result.h"

namespace dravolint::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // Opens a web or mail address with the user's default handler.
  virtual Status open_url(const std::string& url) = 0;
  // Opens a file with its default program, or a folder in the file manager.
  virtual Status open_path(const std::string& path) = 0;
  // Shows `path` selected in the file manager; where no file manager answers the
  // FileManager1 call, opens the folder that holds it.
  virtual Status reveal_path(const std::string& path) = 0;
};

// The opener of the running desktop session (GIO default handlers, FileManager1 over D-Bus).
std::unique_ptr<Opener> make_system_opener();

}  // namespace dravolint::platform

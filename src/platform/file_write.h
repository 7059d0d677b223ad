// platform/file_write.h: writing a whole file so that a failure never destroys the old one.
//
// The new bytes go to a fresh temporary file beside the target (created exclusively, so it
// can never be someone else's file), are flushed to disk, and the temporary file is then
// renamed over the target and the folder flushed. Until the rename the old file is whole;
// after it the new one is. A failed write removes its temporary file.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "result.h"

namespace dravolint::platform {

// Replaces the contents of `path` with `bytes`. A file created anew gets `mode` less the
// umask. Fails with the system's text alone; the caller adds its own lead-in.
// Used for the stores, exported standards and every file written at a user's path.
Status replace_file(const std::string& path, std::string_view bytes, mode_t mode = 0666);

}  // namespace dravolint::platform

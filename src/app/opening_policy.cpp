/*
 * Checks each open request before it reaches the platform opener: URLs by their leading scheme,
 * paths by whether they exist and by a fixed list of extensions. Reveal requests are passed
 * through with no check. The null opener is tested only after the policy checks, so a refused
 * request still reports its own reason when there is no desktop.
 */
#include "app/opening_policy.h"

#include <array>

#include "platform/fs.h"
#include "platform/path_text.h"
#include "text/unicode.h"

namespace dravolint::app {

namespace {

constexpr const char* kNoDesktop = "there is no desktop session to open this with";

}  // namespace

Status open_url(platform::Opener* opener, const std::string& url) {
  const std::string_view text(url);
  const bool web =
      text.starts_with("https://") || text.starts_with("http://") || text.starts_with("mailto:");
  if (!web) return Error{"refused to open a non-web URL"};
  if (opener == nullptr) return Error{kNoDesktop};
  return opener->open_url(url);
}

Status open_path(platform::Opener* opener, const std::string& path) {
  // Both tests follow links: what would be opened is what the link points at.
  const bool folder = platform::is_folder(path);
  if (!folder && !platform::is_file(path)) return Error{"that path no longer exists"};
  if (!folder) {
    static constexpr std::array<std::string_view, 6> kOpenable = {"htm", "html", "pdf",
                                                                  "csv", "txt",  "log"};
    // Lowered first, so an upper-case extension matches the same lower-case entry in the list.
    const std::string extension = text::ascii_lower(platform::extension_of(path));
    bool openable = false;
    for (std::string_view allowed : kOpenable) openable = openable || extension == allowed;
    if (!openable) return Error{"refused to open that file type"};
  }
  if (opener == nullptr) return Error{kNoDesktop};
  return opener->open_path(path);
}

Status reveal_path(platform::Opener* opener, const std::string& path) {
  if (opener == nullptr) return Error{kNoDesktop};
  return opener->reveal_path(path);
}

}  // namespace dravolint::app

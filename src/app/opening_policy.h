// app/opening_policy.h: what the program lets the desktop open for the page.
//
// The desktop opens what it is given with whatever program is registered for it, so this is
// where the program decides what may be opened: web and mail addresses only, and among
// files only folders and a few document types. A drawing or a program is never started.
#pragma once
#include <string>
#include <string_view>

#include "platform/opener.h"
#include "result.h"

namespace dravolint::app {

// The opener may be null (no desktop): the checks still run, then the call fails.

// Opens an http://, https:// or mailto: address; anything else is "refused to open a non-web
// URL" and never reaches the opener.
Status open_url(platform::Opener* opener, const std::string& url);

// Opens a folder, or a file whose extension is htm, html, pdf, csv, txt or log (letter case
// ignored). "that path no longer exists"; "refused to open that file type".
Status open_path(platform::Opener* opener, const std::string& path);

// Shows the item in the file manager; selecting runs nothing, so any type is allowed.
Status reveal_path(platform::Opener* opener, const std::string& path);

}  // namespace dravolint::app

// app/folder_label.h: how a folder is named in a learnt standard ("Learned from “Drawings”").
#pragma once
#include <string>
#include <string_view>

namespace dravolint::app {

// The last folder level of `path` (trailing "/" and "." levels ignored) when it is a real
// name in valid UTF-8; otherwise, for "/", "", a path ending in "..", or bytes that are not
// text, "this folder".
std::string folder_label(std::string_view path);

}  // namespace dravolint::app

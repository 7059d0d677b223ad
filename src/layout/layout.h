// layout/layout.h: folder layouts: the built-in ones, their check and folder-name cleaning.
//
// A layout is checked here before it is stored or used to plan; the same check serves a
// layout drafted by the AI. Nothing here touches the disk.
//   if (Status valid = layout::validate_layout(layout); !valid.ok()) return valid.error();
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "records/layout.h"
#include "result.h"

namespace dravolint::layout {

// "Unsorted": the fallback folder when a layout names none.
std::string default_layout_fallback();

// "By file type": one extension level, fallback "Unsorted".
records::Layout file_type_layout();

// The store in use while layouts.json holds no layouts: "By file type" (active), then
// "By discipline, then project (example)".
records::LayoutStore builtin_layout_store();

// One folder-name component made safe: the characters " * / : < > ? \ | , control
// characters and bytes that are not UTF-8 removed, White_Space trimmed, leading and
// trailing "." removed, trimmed again. Empty means the text cannot serve as a folder
// ("." and ".." never survive). Windows device names (CON, NUL) pass unchanged.
std::string check_folder_name(std::string_view name);

// The most bytes a folder name may hold: every Linux disk's limit on one name (NAME_MAX).
inline constexpr std::size_t kMaxFolderNameBytes = 255;

// The first failure of: a name that is blank, no segment, a fallback that cleans to
// nothing or past kMaxFolderNameBytes, a literal segment that cleans to nothing or past
// kMaxFolderNameBytes (in segment order). Field and extension segments are not checked: a
// field the standard lacks sends files to the fallback, and a value too long for a folder
// name blocks only the files it comes from, in the plan.
Status validate_layout(const records::Layout& layout);

}  // namespace dravolint::layout

// platform/path_text.h: paths as text. Paths are POSIX paths held as UTF-8; a path that is not
// valid UTF-8 travels as a text no file can have (path_as_text), shows with U+FFFD in place
// of its bad bytes and is never renamed or moved.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravolint::platform {

// The folder part of `path` ("/a/b" for "/a/b/c.dwg", "/" for "/a"), or nothing when the
// path has no folder part ("c.dwg", "/").
std::optional<std::string> parent_folder(std::string_view path);

// parent_folder as a view into `path`, for callers that only read it: a batch asks it of each
// of its thousands of paths several times over, and a copy each time is most of the cost.
std::optional<std::string_view> parent_folder_view(std::string_view path);

// The text after the last "/" (empty when the path ends in "/").
std::string_view last_component(std::string_view path);

// `path` without the slashes that end it; "/" stays "/" (and "//" becomes "/").
std::string_view without_trailing_slashes(std::string_view path);

// The extension of the last component: the text after its last ".", where that "." is not
// the component's first character ("plan.dxf" -> "dxf"; ".dwg" and "plan" have none, "").
std::string_view extension_of(std::string_view path);

// The components of `path` in order, "/" first for an absolute path; empty and "." steps
// are none ("/a//./b/" -> "/", "a", "b"); ".." stays a component.
std::vector<std::string_view> path_components(std::string_view path);

// Whether a component of `path`, as path_components takes it apart, is "..".
bool has_climb(std::string_view path);

// `folder` and `name` joined by one "/" (none added when `folder` already ends in "/").
std::string join_path(std::string_view folder, std::string_view name);

// The text a path found on disk is handed on as (to the page, in a row, an alert or a
// reference). A path that is valid UTF-8 is itself. Any other is its text with U+FFFD for
// the bad bytes, then a NUL and the path's bytes in hex: no file has that path (no path
// holds a NUL, and every command refuses one before it reaches the disk), and no two
// paths share it, where U+FFFD alone would give "a\xFF.dwg" the path of a file really
// named "a\uFFFD.dwg" and send a command given it to that other file.
//   path_as_text("/a/x\xFF.dwg") == "/a/x\uFFFD.dwg" + '\0' + "2F612F78FF2E647767"
std::string path_as_text(std::string_view path);

// What of a path's text is shown to people: all of it, or what comes before a NUL.
std::string_view shown_part(std::string_view path_text);

// A path the core may rename or move: absolute, valid UTF-8 and free of NUL.
bool is_acceptable_path(std::string_view path);

// Whether `name` may not be written as the name of a file or folder: it could not be a plain
// name in a folder ("", ".", "..", "/"), holds a control character or a byte that is not
// UTF-8, or Windows users of the same share could not open it (\ : ? * " < > |, a dot or
// blank at the end, a device name such as CON or COM1 before the first dot). Samba shows
// them such names mangled, and the references that name them break. Every name a rename,
// a move or a planned folder writes is held to it.
bool is_invalid_new_name(std::string_view name);

// Whether a name of the relative path `relative` ("a/b/c.dwg"; empty and "." steps are none)
// is one is_invalid_new_name refuses.
bool holds_invalid_name(std::string_view relative);

// True when both name the same path component by component: repeated slashes and "."
// steps are no components, a trailing slash adds none, ".." stays a component and letter
// case is significant.
bool same_components(std::string_view a, std::string_view b);

// `path` with "." components and repeated "/" dropped and each ".." removing the component
// before it; nothing when a ".." would climb above the start. Only for absolute paths;
// nothing on disk is consulted.
std::optional<std::string> normalize_lexically(std::string_view path);

// True when normalize_lexically gives `path` back as it is: absolute, with no empty, "." or
// ".." component and no trailing slash (but "/" itself). Asked without building anything.
bool is_lexically_normal(std::string_view path);

// True when `path` lies strictly inside `root`, compared component by component (so
// "/a/bc" is not inside "/a/b"). Both must be normalised absolute paths.
bool lies_inside(std::string_view path, std::string_view root);

}  // namespace dravolint::platform

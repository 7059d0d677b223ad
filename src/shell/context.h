// shell/context.h: what the desktop program knows before its first window opens.
//
// Built once, on a thread of its own, and read-only afterwards. Everything is compiled in:
// nothing here is read from disk at run time.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "assets/asset_table.h"
#include "result.h"

namespace dravolint::shell {

inline constexpr std::string_view kProductName = "Dravolint";
inline constexpr std::string_view kIdentifier = "app.dravolint.desktop";
inline constexpr std::string_view kDescription =
    "Dravolint \u2014 audit & batch-fix CAD file names against any standard. No CAD software "
    "required.";
inline constexpr std::string_view kMainWindowLabel = "main";

// The page's own origin: a custom scheme registered as secure, so the page may use
// local storage and module scripts as it would over https.
inline constexpr std::string_view kAppScheme = "dravolint";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "dravolint://app";
inline constexpr std::string_view kStartPage = "dravolint://app/index.html";

// Served with every file of the page: only the page's own files, no inline script, no
// remote content.
inline constexpr std::string_view kContentSecurityPolicy = "default-src 'self'";

struct SemanticVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

// "1.0.4" -> {1, 0, 4}; anything else (a pre-release tag, a leading zero, a missing part)
// is refused.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

inline constexpr int kIconSize = 32;
using IconRgba = std::array<std::uint8_t, kIconSize * kIconSize * 4>;  // 4,096 bytes

struct GeneratedContext {
  std::string product_name;
  std::string version_text;
  SemanticVersion version;
  std::string identifier;
  WindowConfig main_window;
  std::string content_security_policy;
  IconRgba default_icon{};
  std::span<const assets::AssetEntry> assets;
  std::string bridge_script;  // injected into the page before its own script
  // The updater's endpoint, with {{target}}, {{arch}} and {{current_version}}; the program
  // only asks it whether a newer release is offered.
  std::string update_endpoint;
};

// Assembles the context from the compiled-in values and the asset table. Fails only on a
// version text that is not a semantic version.
Result<GeneratedContext> create_generated_context(std::span<const assets::AssetEntry> assets,
                                                  std::string_view version_text);

// The window and tray icon: the accent-blue tile with a white D, drawn at build time
// rather than read from a file, so it can never be missing.
IconRgba draw_default_icon();

}  // namespace dravolint::shell

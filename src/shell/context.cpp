// shell/context.cpp
#include "shell/context.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "crash/endpoints.h"
#include "shell/bridge_script.h"

namespace dravolint::shell {
namespace {

// At most nine digits, so any accepted value is at most 999,999,999 and fits an int. A leading
// zero is refused except in "0" itself, so after these checks from_chars reads the whole part.
bool parse_number(std::string_view part, int& out) {
  if (part.empty() || part.size() > 9) return false;
  if (part.size() > 1 && part.front() == '0') return false;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
  }
  std::from_chars(part.data(), part.data() + part.size(), out);
  return true;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  int* parts[] = {&v.major, &v.minor, &v.patch};
  std::string_view rest = text;
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos))
      return Error{"not a semantic version: " + std::string(text)};
    const std::string_view part = last ? rest : rest.substr(0, dot);
    if (!parse_number(part, *parts[i]))
      return Error{"not a semantic version: " + std::string(text)};
    if (!last) rest.remove_prefix(dot + 1);
  }
  return v;
}

// Pixels are RGBA, rows top to bottom, each sampled at its centre; a centre outside the rounded
// tile stays all zero. For pixel (1,1), the centre (1.5,1.5) clamps to (6,6), a squared distance
// of 40.5, more than 36, so the corner stays transparent.
IconRgba draw_default_icon() {
  IconRgba icon{};
  constexpr double kRadius = 6.0;
  auto inside_tile = [&](double x, double y) {
    const double cx = std::clamp(x, kRadius, kIconSize - kRadius);
    const double cy = std::clamp(y, kRadius, kIconSize - kRadius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= kRadius * kRadius;
  };
  // A "D": a vertical bar and a half ring, both 4 px thick.
  auto inside_letter = [](double x, double y) {
    if (x >= 9 && x < 13 && y >= 8 && y < 24) return true;
    if (x >= 13 && x < 16 && ((y >= 8 && y < 12) || (y >= 20 && y < 24))) return true;
    // From x 16 on, the ring centred at (16,16) between radius 4 and 8 forms the D's curve; the
    // short bars at x 13 to 16 join it to the stem.
    if (x >= 16) {
      const double d = std::hypot(x - 16, y - 16);
      return d <= 8 && d >= 4;
    }
    return false;
  };
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      std::uint8_t* px = &icon[(y * kIconSize + x) * 4];
      const double fx = x + 0.5;
      const double fy = y + 0.5;
      if (!inside_tile(fx, fy)) continue;  // transparent corners
      if (inside_letter(fx, fy)) {
        px[0] = 0xff, px[1] = 0xff, px[2] = 0xff;
      } else {
        px[0] = 0x2f, px[1] = 0x6f, px[2] = 0xed;
      }
      px[3] = 0xff;
    }
  }
  return icon;
}

// The version is checked first, so a bad version text returns its error before anything is built.
// The window opens at 960 by 720 and is never smaller than 820 by 600. The assets span only views
// the caller's table, so that table must outlive the context.
Result<GeneratedContext> create_generated_context(std::span<const assets::AssetEntry> assets,
                                                  std::string_view version_text) {
  auto version = parse_semantic_version(version_text);
  if (!version.ok()) return version.error();
  GeneratedContext ctx;
  ctx.product_name = std::string(kProductName);
  ctx.version_text = std::string(version_text);
  ctx.version = *version;
  ctx.identifier = std::string(kIdentifier);
  ctx.main_window = WindowConfig{
      std::string(kMainWindowLabel), "index.html", std::string(kProductName), 960, 720, 820, 600};
  ctx.content_security_policy = std::string(kContentSecurityPolicy);
  ctx.default_icon = draw_default_icon();
  ctx.assets = assets;
  ctx.bridge_script = desktop_bridge_script();
  ctx.update_endpoint = std::string(crash::kPackagedUpdateEndpoint);
  return ctx;
}

}  // namespace dravolint::shell

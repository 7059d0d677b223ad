// tests/unit/shell/context_test.cpp
#include "shell/context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "support/source_tree.h"
#include "support/temp_dir.h"

namespace dravolint::shell {
namespace {

using Json = nlohmann::json;

// Exactly three dot-separated decimal numbers are accepted. The bad list shows that a leading
// zero, an empty part, a fourth part, a suffix, surrounding space or a sign each cause a refusal,
// so a valid prefix alone is not enough.
TEST(ParseSemanticVersion, AcceptsOnlyThreeNumbers) {
  auto v = parse_semantic_version("1.0.4");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->major, 1);
  EXPECT_EQ(v->minor, 0);
  EXPECT_EQ(v->patch, 4);
  EXPECT_TRUE(parse_semantic_version("10.20.300").ok());
  for (const char* bad :
       {"", "1", "1.0", "1.0.4.5", "1.0.x", "01.0.4", "1..4", "1.0.4-beta", " 1.0.4", "-1.0.4"}) {
    EXPECT_FALSE(parse_semantic_version(bad).ok()) << bad;
  }
}

// The version text goes through the same check, so "1.0" makes creating the whole context fail
// rather than producing a context with a bad version.
TEST(CreateGeneratedContext, HoldsTheWindowAndSecuritySettings) {
  auto ctx = create_generated_context({}, "1.0.4");
  ASSERT_TRUE(ctx.ok());
  EXPECT_EQ(ctx->product_name, "Dravolint");
  EXPECT_EQ(ctx->identifier, "app.dravolint.desktop");
  EXPECT_EQ(ctx->identifier.size(), 21u);
  EXPECT_EQ(ctx->version_text, "1.0.4");
  EXPECT_EQ(ctx->main_window.label, "main");
  EXPECT_EQ(ctx->main_window.title, "Dravolint");
  EXPECT_EQ(ctx->main_window.width, 960);
  EXPECT_EQ(ctx->main_window.height, 720);
  EXPECT_EQ(ctx->main_window.min_width, 820);
  EXPECT_EQ(ctx->main_window.min_height, 600);
  EXPECT_EQ(ctx->content_security_policy, "default-src 'self'");
  // Only the presence of the marker in the bridge script is checked, not where it appears.
  EXPECT_NE(ctx->bridge_script.find("__DRAVOLINT__"), std::string::npos);
  EXPECT_FALSE(create_generated_context({}, "1.0").ok());
}

TEST(DefaultIcon, IsAnOpaqueTileWithTransparentCorners) {
  const IconRgba icon = draw_default_icon();
  ASSERT_EQ(icon.size(), 4096u);
  // Pixels are stored row by row at four bytes each, with alpha in the fourth byte; 4096 bytes is
  // 1024 pixels.
  auto alpha = [&](int x, int y) { return icon[(y * kIconSize + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 2), 255);
  EXPECT_EQ(alpha(2, 16), 255);
  // The letter is white on the accent blue.
  const std::uint8_t* bar = &icon[(16 * kIconSize + 10) * 4];
  EXPECT_EQ(bar[0], 0xff);
  const std::uint8_t* ground = &icon[(3 * kIconSize + 16) * 4];
  EXPECT_EQ(ground[2], 0xed);
}

// The packaged configuration files describe the same program as the compiled-in values.
TEST(PackagedConfiguration, AgreesWithTheProgram) {
  // With a null callback and false, a parse error gives a discarded value instead of an exception,
  // and the asserts below stop the test before any member of such a value is read.
  const Json app =
      Json::parse(dravolint::testing::read_source_file("config/app.json"), nullptr, false);
  const Json caps = Json::parse(
      dravolint::testing::read_source_file("config/capabilities/main.json"), nullptr, false);
  ASSERT_FALSE(app.is_discarded());
  ASSERT_FALSE(caps.is_discarded());
  // Built with DRAVOLINT_VERSION, so the version in config/app.json has to equal that macro's
  // text.
  auto ctx = create_generated_context({}, DRAVOLINT_VERSION);
  ASSERT_TRUE(ctx.ok());
  EXPECT_EQ(app["productName"], ctx->product_name);
  EXPECT_EQ(app["version"], ctx->version_text);
  EXPECT_EQ(app["identifier"], ctx->identifier);
  EXPECT_EQ(app["description"], std::string(kDescription));
  const Json& window = app["app"]["windows"][0];
  EXPECT_EQ(app["app"]["windows"].size(), 1u);
  EXPECT_EQ(window["label"], ctx->main_window.label);
  EXPECT_EQ(window["url"], ctx->main_window.page);
  EXPECT_EQ(window["title"], ctx->main_window.title);
  EXPECT_EQ(window["width"], ctx->main_window.width);
  EXPECT_EQ(window["height"], ctx->main_window.height);
  EXPECT_EQ(window["minWidth"], ctx->main_window.min_width);
  EXPECT_EQ(window["minHeight"], ctx->main_window.min_height);
  EXPECT_EQ(window["incognito"], false);
  EXPECT_EQ(app["app"]["security"]["csp"], ctx->content_security_policy);
  EXPECT_EQ(app["app"]["security"]["origin"], std::string(kAppOrigin));
  EXPECT_EQ(app["bundle"]["assets"].size(), 7u);
  // The updater must list exactly one endpoint, and it must be the compiled-in one.
  EXPECT_EQ(app["plugins"]["updater"]["endpoints"], Json::array({ctx->update_endpoint}));
  EXPECT_EQ(caps["windows"], Json::array({"main"}));
  EXPECT_EQ(caps["permissions"],
            Json::array({"bridge:invoke", "bridge:listen", "dialog:open", "dialog:save"}));
}

}  // namespace
}  // namespace dravolint::shell

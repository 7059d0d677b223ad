// The layout commands through dispatch: the store in layouts.json, the preview, and the
// reorganisation dry run with its checks in order.
#include <gtest/gtest.h>

#include <map>

#include "app/args.h"
#include "app/dispatch.h"
#include "layout/layout.h"
#include "records/layout.h"
#include "records/ruleset.h"
#include "rules/builtins.h"
#include "rules/compile.h"
#include "support/command_fixture.h"
#include "support/standards.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

// Gives each test a folder of its own, tree_, for the files the previews and plans walk, apart
// from the data folder where the commands keep layouts.json.
class LayoutCommands : public CommandFixture {
 protected:
  // Tests check whether this file exists to tell whether a command wrote the store at all.
  std::string store() const { return data() + "/layouts.json"; }
  // The ruleset goes through its JSON form so the commands receive it as the page would send it.
  Json standard() const { return parse(records::ruleset_to_json(discipline_standard())); }

  TempDir tree_;
};

// A literal first level and then the discipline field: EL-101.dwg is placed under Drawings/EL.
const std::string kDrawings =
    R"({"name":"Drawings","segments":[{"type":"literal","value":"Drawings"},{"type":"field","name":"discipline"}]})";

// Listing the built-in store writes no file, and a refused save writes nothing either; a good save
// makes the new layout active and leaves a file equal to the reply.
TEST_F(LayoutCommands, TheStoreThroughItsFiveCommands) {
  const Reply listed = run("list_layouts", Json::object());
  ASSERT_TRUE(listed.ok) << listed.body;
  EXPECT_EQ(listed.body, records::layout_store_to_json(layout::builtin_layout_store()));
  EXPECT_FALSE(std::filesystem::exists(store()));

  const Reply refused =
      run("save_layout", {{"layout", parse(R"({"name":"L","segments":[],"fallback":"U"})")}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.body, "a layout needs at least one folder segment");
  EXPECT_FALSE(std::filesystem::exists(store()));

  const Reply saved = run("save_layout", {{"layout", parse(kDrawings)}});
  ASSERT_TRUE(saved.ok) << saved.body;
  EXPECT_EQ(parse(saved.body)["active"], "Drawings");
  EXPECT_EQ(parse(read_file(store())), parse(saved.body));

  const std::string before = read_file(store());
  // Names match by exact case, so "drawings" finds nothing: the reply is the unchanged store, with
  // no error, and the file is not rewritten.
  const Reply unknown = run("set_active_layout", {{"name", "drawings"}});
  EXPECT_EQ(unknown.body, saved.body);
  EXPECT_EQ(read_file(store()), before);
  const Reply activated = run("set_active_layout", {{"name", "By file type"}});
  EXPECT_EQ(parse(activated.body)["active"], "By file type");

  // Deleting the active layout leaves two layouts and moves the active mark to the built-in
  // example layout.
  const Reply deleted = run("delete_layout", {{"name", "By file type"}});
  ASSERT_TRUE(deleted.ok) << deleted.body;
  EXPECT_EQ(parse(deleted.body)["active"], "By discipline, then project (example)");
  EXPECT_EQ(parse(deleted.body)["layouts"].size(), 2u);

  // A name that is not text is refused outright rather than matching nothing.
  EXPECT_FALSE(run("delete_layout", {{"name", 3}}).ok);
}

// Given the shared folder, the preview spells each level as the dry run does: a folder already
// there in another letter case is that folder, and a level no folder holds takes the spelling
// of the first name planned into it. Without one, names alone place the files.
TEST_F(LayoutCommands, PreviewSpellsFoldersAsTheDryRunOfTheFolder) {
  // DRAWINGS/el already exists in other letters, so EL-101.dwg joins it; no ME folder exists, so
  // ME-8.pdf, planned first, spells that level and me-7.pdf follows it.
  build_tree(tree_.path(), {"DRAWINGS/el/old.txt", "EL-101.dwg", "me-7.pdf", "ME-8.pdf"});
  // The order matters: swapping the last two names would make the shared level "me".
  const Json names = Json::array({"EL-101.dwg", "ME-8.pdf", "me-7.pdf"});  // in walk order
  const auto subpaths = [&](const Json& path) {
    Json args = {{"layout", parse(kDrawings)}, {"ruleset", standard()}, {"names", names}};
    if (!path.is_null()) args["path"] = path;
    const Reply preview = run("preview_layout", args);
    EXPECT_TRUE(preview.ok) << preview.body;
    std::vector<std::string> out;
    if (preview.ok) {
      for (const Json& row : parse(preview.body)) out.push_back(row["subpath"]);
    }
    return out;
  };
  EXPECT_EQ(subpaths(tree_.path()),
            (std::vector<std::string>{"DRAWINGS/el", "DRAWINGS/ME", "DRAWINGS/ME"}));
  // Without a folder, or with one that is missing, each name spells its own level, so me-7.pdf
  // gets "me".
  EXPECT_EQ(subpaths(nullptr),
            (std::vector<std::string>{"Drawings/EL", "Drawings/ME", "Drawings/me"}));
  EXPECT_EQ(subpaths(tree_ / "missing"),
            (std::vector<std::string>{"Drawings/EL", "Drawings/ME", "Drawings/me"}));

  // A relative path is refused as an argument error, before anything is walked.
  EXPECT_EQ(run("preview_layout", {{"layout", parse(kDrawings)},
                                   {"ruleset", standard()},
                                   {"names", names},
                                   {"path", "relative/folder"}})
                .body,
            "invalid args `path` for command `preview_layout`: the path is not absolute");
}

TEST_F(LayoutCommands, PreviewPlacesEveryNameAsTheDryRunDoes) {
  // The names that carry no discipline code, "loose drawing.dwg" and README, are filed under their
  // name without its extension.
  build_tree(tree_.path(), {"EL-101.dwg", "x/ME-7.pdf", "x/loose drawing.dwg", "README"});
  const Json names =
      Json::array({"EL-101.dwg", "ME-7.pdf", "loose drawing.dwg", "README", "EL-101.dwg"});
  const Reply preview = run(
      "preview_layout", {{"layout", parse(kDrawings)}, {"ruleset", standard()}, {"names", names}});
  ASSERT_TRUE(preview.ok) << preview.body;
  EXPECT_EQ(
      preview.body,
      R"([{"name":"EL-101.dwg","subpath":"Drawings/EL"},{"name":"ME-7.pdf","subpath":"Drawings/ME"},)"
      R"({"name":"loose drawing.dwg","subpath":"Drawings/loose drawing"},{"name":"README","subpath":"Drawings/README"},)"
      R"({"name":"EL-101.dwg","subpath":"Drawings/EL"}])");

  // The dry run of the same tree must place every file where the preview said, matched by file
  // name and subpath.
  const Reply plan =
      run("plan_reorg",
          {{"path", tree_.path()}, {"ruleset", standard()}, {"layout", parse(kDrawings)}});
  ASSERT_TRUE(plan.ok) << plan.body;
  const Json rows = parse(plan.body)["plans"];
  ASSERT_EQ(rows.size(), 4u);
  const Json shown = parse(preview.body);
  for (const Json& row : rows) {
    bool found = false;
    for (const Json& p : shown)
      found = found || (p["name"] == row["file_name"] && p["subpath"] == row["rel_new"]);
    EXPECT_TRUE(found) << row.dump();
  }

  // An empty layout still previews, with an empty subpath, though saving or planning with it is
  // refused.
  EXPECT_EQ(run("preview_layout", {{"layout", parse(R"({"name":"","segments":[]})")},
                                   {"ruleset", standard()},
                                   {"names", Json::array({"a.dwg"})}})
                .body,
            R"([{"name":"a.dwg","subpath":""}])")
      << "the preview never validates";
  // No names gives an empty list rather than an error.
  EXPECT_EQ(run("preview_layout",
                {{"layout", parse(kDrawings)}, {"ruleset", standard()}, {"names", Json::array()}})
                .body,
            "[]");
}

// Each case breaks one more check than the next: the first fails both the standard and the layout
// yet reports only the standard, so the checks run standard, then layout, then folder.
TEST_F(LayoutCommands, PlanChecksTheStandardThenTheLayoutThenTheFolder) {
  build_tree(tree_.path(), {"EL-101.dwg"});
  records::Ruleset bad = discipline_standard();
  bad.separator = "";
  const Json no_segments = parse(R"({"name":"L","segments":[]})");
  const Reply bad_standard = run("plan_reorg", {{"path", tree_.path()},
                                                {"ruleset", parse(records::ruleset_to_json(bad))},
                                                {"layout", no_segments}});
  // The expected text comes from compiling the same bad ruleset, here one with an empty separator.
  EXPECT_EQ(bad_standard.body, rules::compile_ruleset(bad).error().text);
  const Reply bad_layout =
      run("plan_reorg", {{"path", tree_.path()}, {"ruleset", standard()}, {"layout", no_segments}});
  EXPECT_EQ(bad_layout.body, "a layout needs at least one folder segment");
  // A file path passes the first two checks and fails only on not being a folder.
  const Reply not_folder =
      run("plan_reorg",
          {{"path", tree_ / "EL-101.dwg"}, {"ruleset", standard()}, {"layout", parse(kDrawings)}});
  EXPECT_EQ(not_folder.body, "Not a folder: " + (tree_ / "EL-101.dwg"));
  const Reply planned =
      run("plan_reorg",
          {{"path", tree_.path()}, {"ruleset", standard()}, {"layout", parse(kDrawings)}});
  ASSERT_TRUE(planned.ok) << planned.body;
  // A file in the walked folder itself shows "(root)" as its old place, and moves is true because
  // its new place differs.
  EXPECT_EQ(
      planned.body,
      R"({"root":")" + tree_.path() + R"(","total":1,"plans":[{"old_path":")" +
          (tree_ / "EL-101.dwg") + R"(","new_path":")" + (tree_ / "Drawings/EL/EL-101.dwg") +
          R"j(","rel_old":"(root)","rel_new":"Drawings/EL","file_name":"EL-101.dwg","moves":true,)j"
          R"("collision":false,"path_too_long":false}]})");
}

}  // namespace
}  // namespace dravolint::app

// The history commands through dispatch over a real journal: the batch list, the search with
// its cap and the compliance report file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/args.h"
#include "app/dispatch.h"
#include "support/child_run.h"
#include "support/command_fixture.h"
#include "support/read_only_folder.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

class HistoryCommands : public CommandFixture {
 protected:
  // Renames `names` (relative to the temp folder) to their upper-case forms as one batch.
  std::int64_t apply(const std::vector<std::pair<std::string, std::string>>& renames) {
    Json items = Json::array();
    for (const auto& [from, to] : renames) {
      items.push_back({{"old_path", dir_ / from}, {"new_name", to}});
    }
    const Reply applied = run("apply_renames", {{"items", items}});
    EXPECT_TRUE(applied.ok) << applied.body;
    return parse(applied.body)["batch_id"].get<std::int64_t>();
  }
};

Json no_filters() {
  return Json{{"text", nullptr},   {"batch_id", nullptr}, {"kind", nullptr},
              {"status", nullptr}, {"from", nullptr},     {"to", nullptr}};
}

TEST_F(HistoryCommands, AnEmptyJournalListsNothingFindsNothingAndReportsZero) {
  const Reply list = run("list_batches", Json::object());
  ASSERT_TRUE(list.ok) << list.body;
  EXPECT_EQ(list.body, "[]");
  Json filters = no_filters();
  filters["text"] = "anything";
  const Reply found = run("search_changes", {{"filters", filters}});
  ASSERT_TRUE(found.ok) << found.body;
  EXPECT_EQ(found.body, R"({"rows":[],"total":0,"truncated":false,"cap":500})");
  const Reply report =
      run("export_compliance_report",
          {{"path", dir_ / "r.html"}, {"firm", ""}, {"project", ""}, {"standard", ""}});
  ASSERT_TRUE(report.ok) << report.body;
  EXPECT_EQ(report.body, "0");
  const std::string html = read_file(dir_ / "r.html");
  EXPECT_NE(html.find("<p class=\"empty\">No changes have been recorded yet."), std::string::npos);
  EXPECT_EQ(html.find("<th>Organization</th>"), std::string::npos);
  EXPECT_EQ(html.find("<th>Project</th>"), std::string::npos);
  EXPECT_EQ(html.find("<th>Naming standard</th>"), std::string::npos);
}

TEST_F(HistoryCommands, TwoBatchesListedSearchedUndoneAndReported) {
  build_tree(dir_.path(),
             {"job/a-101 plan.dwg", "job/b.dwg", "job/c.dwg", "job/taken.dwg", "job/TAKEN.dwg"});
  const std::int64_t first =
      apply({{"job/a-101 plan.dwg", "A-101 PLAN.dwg"}, {"job/b.dwg", "B.dwg"}});
  const std::int64_t second = apply({{"job/c.dwg", "C.dwg"}, {"job/taken.dwg", "TAKEN.dwg"}});

  const Json list = parse(run("list_batches", Json::object()).body);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], second);
  // The clashing rename was refused before anything moved, and the batch counts it.
  EXPECT_EQ(list[0]["count"], 2);
  EXPECT_EQ(list[0]["refused"], 1);
  EXPECT_EQ(list[0]["refusals"], Json::parse(R"([{"reason":"name taken","count":1}])"));
  EXPECT_EQ(list[1]["id"], first);
  EXPECT_EQ(list[1]["count"], 2);
  EXPECT_EQ(list[1]["kind"], "rename");
  EXPECT_EQ(list[1]["status"], "applied");
  EXPECT_EQ(list[1]["root"], dir_ / "job");

  Json filters = no_filters();
  filters["text"] = "A-101";
  const Json found = parse(run("search_changes", {{"filters", filters}}).body);
  ASSERT_EQ(found["rows"].size(), 1u);
  EXPECT_EQ(found["rows"][0]["old_path"], dir_ / "job/a-101 plan.dwg");
  EXPECT_EQ(found["rows"][0]["new_path"], dir_ / "job/A-101 PLAN.dwg");
  EXPECT_EQ(found["rows"][0]["batch_id"], first);

  const Json preview = parse(run("preview_undo", {{"id", first}}).body);
  EXPECT_EQ(preview["total"], 2);
  EXPECT_EQ(preview["rows"][0]["new_path"], dir_ / "job/B.dwg");  // newest first, as undo runs
  ASSERT_TRUE(run("rollback_batch", {{"id", first}}).ok);
  EXPECT_EQ(run("preview_undo", {{"id", first}}).body,
            R"({"rows":[],"total":0,"truncated":false,"cap":500,"restorable":0})");
  Json undone = no_filters();
  undone["status"] = "rolledback";
  const Json restored = parse(run("search_changes", {{"filters", undone}}).body);
  EXPECT_EQ(restored["total"], 2);
  EXPECT_EQ(restored["rows"][0]["batch_status"], "rolledback");

  // The six-element array form reads the same filters.
  const Reply by_batch =
      run("search_changes",
          {{"filters", Json::array({nullptr, second, nullptr, nullptr, nullptr, nullptr})}});
  ASSERT_TRUE(by_batch.ok) << by_batch.body;
  EXPECT_EQ(parse(by_batch.body)["rows"][0]["new_path"], dir_ / "job/C.dwg");

  const std::string target = dir_ / "out/report.html";
  write_file(target, "the old report");
  const Reply report =
      run("export_compliance_report",
          {{"path", target}, {"firm", "Smith & <Co>"}, {"project", "Tower"}, {"standard", "ISO"}});
  ASSERT_TRUE(report.ok) << report.body;
  EXPECT_EQ(report.body, "4");  // every file each batch was asked for, the refused one too
  const std::string html = read_file(target);
  EXPECT_TRUE(html.starts_with("<!doctype html>\n"));
  EXPECT_TRUE(html.ends_with("</html>"));
  EXPECT_NE(html.find("<tr><th>Organization</th><td>Smith &amp; &lt;Co&gt;</td></tr>"
                      "<tr><th>Project</th><td>Tower</td></tr>"
                      "<tr><th>Naming standard</th><td>ISO</td></tr><tr><th>Generated</th><td>"),
            std::string::npos);
  EXPECT_NE(
      html.find(std::string("<tr><th>Tool</th><td>Dravolint v") + DRAVOLINT_VERSION + "</td></tr>"),
      std::string::npos);
  EXPECT_NE(html.find("pill-rolledback"), std::string::npos);
  EXPECT_NE(html.find("pill-applied"), std::string::npos);
  // Only the report itself is left in its folder: the temporary file was renamed over it.
  EXPECT_EQ(list_tree(dir_ / "out"),
            std::vector<std::string>{"report.html:" + std::to_string(html.size())});
}

// The preview lists at most its cap of rows, 500 unless the page asks for another: the page
// asks for every row of a large batch when the user opens the rest of its preview. `total`
// and `restorable` count the whole batch whatever the cap.
TEST_F(HistoryCommands, AnUndoPreviewListsAsManyRowsAsItsCapAsks) {
  build_tree(dir_.path(), {"job/", "job/a.dwg", "job/b.dwg", "job/c.dwg"});
  const std::int64_t batch =
      apply({{"job/a.dwg", "A.dwg"}, {"job/b.dwg", "B.dwg"}, {"job/c.dwg", "C.dwg"}});
  struct Case {
    const char* what;
    Json args;
    std::size_t rows;
    std::int64_t cap;
  };
  const Case cases[] = {
      {"no cap", {{"id", batch}}, 3, 500},
      {"a cap under the batch", {{"id", batch}, {"cap", 2}}, 2, 2},
      {"a cap that covers it", {{"id", batch}, {"cap", 3}}, 3, 3},
      {"a null cap", {{"id", batch}, {"cap", nullptr}}, 3, 500},
  };
  for (const Case& c : cases) {
    const Reply reply = run("preview_undo", c.args);
    ASSERT_TRUE(reply.ok) << c.what << ": " << reply.body;
    const Json found = parse(reply.body);
    EXPECT_EQ(found["rows"].size(), c.rows) << c.what;
    EXPECT_EQ(found["cap"], c.cap) << c.what;
    EXPECT_EQ(found["total"], 3) << c.what;
    EXPECT_EQ(found["restorable"], 3) << c.what;
    EXPECT_EQ(found["truncated"], c.rows < 3) << c.what;
  }
  const Reply refused = run("preview_undo", {{"id", batch}, {"cap", "all"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.body.starts_with("invalid args `cap` for command `preview_undo`: "))
      << refused.body;
}

TEST_F(HistoryCommands, AReportThatCannotBeWrittenSaysSoAndLeavesNothing) {
  const Reply missing = run(
      "export_compliance_report",
      {{"path", dir_ / "no/such/folder/r.html"}, {"firm", ""}, {"project", ""}, {"standard", ""}});
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.body, "write report: No such file or directory (os error 2)");
  EXPECT_FALSE(list_tree(dir_.path()).empty());
  for (const std::string& entry : list_tree(dir_.path())) {
    EXPECT_TRUE(entry.starts_with("data/")) << entry;
  }
}

TEST_F(HistoryCommands, AJournalThatCannotBeOpenedWritesNoReport) {
  ::mkdir((dir_ / "data").c_str(), 0700);
  ::mkdir((dir_ / "data/changelog.sqlite").c_str(), 0700);
  const Reply report =
      run("export_compliance_report",
          {{"path", dir_ / "r.html"}, {"firm", ""}, {"project", ""}, {"standard", ""}});
  EXPECT_FALSE(report.ok);
  EXPECT_FALSE(report.body.empty());
  EXPECT_EQ(read_file(dir_ / "r.html"), "");
  const Reply list = run("list_batches", Json::object());
  EXPECT_FALSE(list.ok);
  EXPECT_EQ(list.body, report.body);
}

// A data folder the system refuses to write in (a read-only share, a full quota's guard):
// History still lists, searches and previews an undo, as it did before.
TEST_F(HistoryCommands, ReadFromADataFolderThatCannotBeWritten) {
  build_tree(dir_.path(), {"job/a.dwg", "job/b.dwg"});
  const std::int64_t id = apply({{"job/a.dwg", "A-1.dwg"}, {"job/b.dwg", "B-1.dwg"}});
  const Json reads[] = {
      {{"command", "list_batches"}, {"args", Json::object()}},
      {{"command", "search_changes"}, {"args", {{"filters", no_filters()}}}},
      {{"command", "preview_undo"}, {"args", {{"id", id}}}},
  };
  std::vector<std::string> before;
  for (const Json& read : reads) {
    const Reply reply = run(read["command"].get<std::string>(), read["args"]);
    ASSERT_TRUE(reply.ok) << reply.body;
    before.push_back(reply.body);
  }

  ReadOnlyFolder read_only(data());
  for (std::size_t i = 0; i < std::size(reads); ++i) {
    const Reply reply = run(reads[i]["command"].get<std::string>(), reads[i]["args"]);
    EXPECT_TRUE(reply.ok) << reads[i]["command"] << ": " << reply.body;
    EXPECT_EQ(reply.body, before[i]) << reads[i]["command"];
  }
}

struct RefusalCase {
  std::string name;
  std::string command;
  std::string args;
  std::string expected;
};

const RefusalCase kRefusals[] = {
    {"report_without_firm", "export_compliance_report",
     R"({"path":"/tmp/x.html","project":"","standard":""})",
     "invalid args `firm` for command `export_compliance_report`: command export_compliance_report "
     "missing required key firm"},
    {"report_path_not_text", "export_compliance_report",
     R"({"path":5,"firm":"","project":"","standard":""})",
     "invalid args `path` for command `export_compliance_report`: invalid type: integer `5`, "
     "expected a string"},
    {"search_without_filters", "search_changes", R"({})",
     "invalid args `filters` for command `search_changes`: command search_changes missing required "
     "key filters"},
};

class HistoryRefusals : public HistoryCommands,
                        public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HistoryRefusals, AreThePagesTexts) {
  const Reply refused = call(*app_, GetParam().command, GetParam().args);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.body, GetParam().expected);
  EXPECT_TRUE(list_tree(dir_.path()).empty());  // not even the data folder was made
}

INSTANTIATE_TEST_SUITE_P(App, HistoryRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.name; });

TEST_F(HistoryCommands, ABatchIdOfTheWrongTypeIsRefused) {
  const Reply refused = run("search_changes", {{"filters", {{"batch_id", "7"}}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.body.starts_with("invalid args `filters` for command `search_changes`: "))
      << refused.body;
}

// Arguments may be as long as a front end reads (hundreds of megabytes). The text is held
// while it is parsed, and its value while the command reads from it: at any time two copies,
// never copy after copy. The peak of a search with a huge text, above a small search's, stays
// under two and a half times the text. The answer is the plain limit, found before the
// journal is asked.
TEST(HugeArguments, CostASmallMultipleOfTheirSize) {
  constexpr std::size_t kText = kPeaksMeaningful ? std::size_t{48} << 20 : std::size_t{2} << 20;
  constexpr double kMultiple = 2.5;
  TempDir dir;
  auto search = [&](std::size_t length) {
    return run_in_child([&] {
      auto app = make_app({.data_dir = dir / "data"});
      std::string args = R"({"filters":{"text":")";
      args.reserve(args.size() + length + 8);
      args.append(length, 'a');
      args += "\"}}";
      std::promise<Reply> promise;
      auto reply = promise.get_future();
      dispatch_command(*app, "search_changes", std::move(args),
                       [&promise](Reply r) { promise.set_value(std::move(r)); });
      const Reply answer = reply.get();
      if (answer.ok) return 1;
      return answer.body == "The search text is too long: search for at most 10,000 characters."
                 ? 2
                 : 3;
    });
  };
  const ChildRun floor = search(10);
  const ChildRun huge = search(kText);
  ASSERT_EQ(floor.exit_code, 1);
  ASSERT_EQ(huge.exit_code, 2);
  if (!kPeaksMeaningful) GTEST_SKIP() << "peaks are not measured in a sanitizer build";
  const std::int64_t text_kb = static_cast<std::int64_t>(kText >> 10);
  EXPECT_LT(static_cast<double>(huge.peak_kb - floor.peak_kb),
            kMultiple * static_cast<double>(text_kb))
      << "a search of " << (text_kb >> 10) << " MB peaked at " << huge.peak_kb
      << " KB, a small one at " << floor.peak_kb << " KB";
}

}  // namespace
}  // namespace dravolint::app

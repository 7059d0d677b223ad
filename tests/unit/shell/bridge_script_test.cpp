// tests/unit/shell/bridge_script_test.cpp
#include "shell/bridge_script.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/temp_dir.h"

namespace dravolint::shell {
namespace {

using dravolint::testing::TempDir;
using dravolint::testing::write_file;
using Json = nlohmann::json;

TEST(IsAppUri, OnlyTheAppsOwnOrigin) {
  const std::pair<const char*, bool> cases[] = {
      {"dravolint://app", true},
      {"dravolint://app/", true},
      {"dravolint://app/index.html", true},
      {"dravolint://app/history?x=1#y", true},
      {"dravolint://app?x", true},
      {"dravolint://app.evil/", false},
      {"dravolint://app@evil/", false},
      {"dravolint://application/", false},
      {"dravolint://other/", false},
      {"https://app/", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(is_app_uri(uri), expected) << uri;
}

TEST(JsonQuote, EscapesWhatJsonAndJavaScriptNeed) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nbreak\ttab\r", R"("line\nbreak\ttab\r")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x1f", R"("\u001f")"},
      {"sep\xE2\x80\xA8para\xE2\x80\xA9", R"("sep\u2028para\u2029")"},
      {"caf\xC3\xA9 </script>", "\"caf\xC3\xA9 </script>\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(json_quote(in), out);
}

TEST(EncodeReply, TagsOkAndError) {
  EXPECT_EQ(encode_reply(true, R"({"a":1})"), R"(1{"a":1})");
  EXPECT_EQ(encode_reply(false, "Command x not found"), "0Command x not found");
  EXPECT_EQ(encode_reply(true, ""), "1");
}

// Runs `node script args...` and returns its standard output.
std::string run_node(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv{const_cast<char*>("node")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp("node", argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

// The injected script itself, run in node against stand-ins for WebKit's message handlers:
// the page's view of the bridge is what matters, and it is only visible by running it.
constexpr const char* kHarness = R"JS(
const fs = require('fs');
const bridgeScript = fs.readFileSync(process.argv[2], 'utf8');
const deliveryScript = fs.readFileSync(process.argv[3], 'utf8');
const sent = [];
globalThis.window = globalThis;
window.top = window;
window.webkit = { messageHandlers: {
  invoke: { postMessage(msg) {
    sent.push(['invoke', msg]);
    const [cmd, args] = msg;
    if (cmd === 'app_version') return Promise.resolve('1"1.0.4"');
    if (cmd === 'fail') return Promise.resolve('0No folder chosen. Check it in Settings.');
    if (cmd === 'echo') return Promise.resolve('1' + args);
    return Promise.reject(new Error('handler gone'));
  } },
  dialog: { postMessage(msg) { sent.push(['dialog', msg]); return Promise.resolve('1["/a","/b"]'); } },
} };
(0, eval)(bridgeScript);
(0, eval)(bridgeScript);  // a second injection must not replace the first
(async () => {
  const out = {};
  const b = window.__DRAVOLINT__;
  out.keys = Object.keys(b).sort();
  out.dialogKeys = Object.keys(b.dialog).sort();
  out.version = await b.invoke('app_version');
  try { await b.invoke('fail', {}); out.fail = 'resolved'; } catch (e) { out.failType = typeof e; out.fail = e; }
  out.echo = await b.invoke('echo', { batchId: 3, name: 'a"b' });
  out.echoNull = await b.invoke('echo', null);
  try { await b.invoke('gone'); } catch (e) { out.gone = e; }
  try { await b.invoke('echo', { x: 1n }); } catch (e) { out.bigintType = typeof e; }
  const got = [];
  const unlisten = await b.listen('scan:progress', (e) => got.push(e.payload));
  await b.listen('scan:progress', (e) => got.push('second:' + e.payload.done));
  (0, eval)(deliveryScript);
  window.__DRAVOLINT_EVENT__('other', '{}');
  unlisten();
  window.__DRAVOLINT_EVENT__('scan:progress', '{"phase":"checking","done":2,"total":2}');
  out.events = got;
  out.dialog = await b.dialog.open({ directory: true, multiple: true });
  out.saved = await b.dialog.save({ title: 'Export' });
  window.__DRAVOLINT__ = null;
  out.stillThere = window.__DRAVOLINT__ === b;
  out.sent = sent;
  console.log(JSON.stringify(out));
})();
)JS";

TEST(DesktopBridgeScript, GivesThePageInvokeListenAndDialogs) {
  TempDir dir;
  write_file(dir / "harness.js", kHarness);
  write_file(dir / "bridge.js", desktop_bridge_script());
  write_file(dir / "deliver.js",
             event_delivery_script("scan:progress",
                                   "{\"phase\":\"checking\",\"done\":1,\"total\":2,"
                                   "\"note\":\"a\\\"b \xE2\x80\xA8 </script>\"}"));
  const std::string output = run_node({dir / "harness.js", dir / "bridge.js", dir / "deliver.js"});
  const Json out = Json::parse(output, nullptr, false);
  ASSERT_FALSE(out.is_discarded()) << output;

  EXPECT_EQ(out["keys"], Json::array({"dialog", "invoke", "listen"}));  // nothing else of the shell
  EXPECT_EQ(out["dialogKeys"], Json::array({"open", "save"}));
  EXPECT_EQ(out["version"], "1.0.4");
  EXPECT_EQ(out["failType"], "string");  // rejected with the plain error text
  EXPECT_EQ(out["fail"], "No folder chosen. Check it in Settings.");
  EXPECT_EQ(out["echo"], (Json{{"batchId", 3}, {"name", "a\"b"}}));
  EXPECT_EQ(out["echoNull"], Json::object());
  EXPECT_EQ(out["gone"], "handler gone");
  EXPECT_EQ(out["bigintType"], "string");
  // First delivery reaches both listeners; after unlisten only the second one hears.
  ASSERT_EQ(out["events"].size(), 3u) << out["events"].dump();
  EXPECT_EQ(out["events"][0]["done"], 1);
  EXPECT_EQ(out["events"][0]["note"], "a\"b \xE2\x80\xA8 </script>");
  EXPECT_EQ(out["events"][1], "second:1");
  EXPECT_EQ(out["events"][2], "second:2");
  EXPECT_EQ(out["dialog"], Json::array({"/a", "/b"}));
  EXPECT_TRUE(out["stillThere"].get<bool>());
  // What crossed to the handlers: [command, argument JSON text] pairs.
  EXPECT_EQ(out["sent"][0], Json::array({"invoke", Json::array({"app_version", "{}"})}));
  EXPECT_EQ(out["sent"][1], Json::array({"invoke", Json::array({"fail", "{}"})}));
}

}  // namespace
}  // namespace dravolint::shell

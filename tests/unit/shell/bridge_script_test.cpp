// tests/unit/shell/bridge_script_test.cpp
#include "shell/bridge_script.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

// Exactly the texts whose script form is the same value, with nothing run and no prototype
// set, may be handed to the page as a script.
TEST(IsPlainJsonLiteral, AcceptsJsonValuesOnly) {
  const std::pair<std::string, bool> cases[] = {
      {R"({"proposals":[{"path":"/a \"b\" \\ \u00e9 \n","ok":true}],"total":-1.5e+3})", true},
      {R"( [1, 0, -0.25, 2E9, "x", null, false, {}, [], {"a":{"b":[]}}] )", true},
      {"\"caf\xC3\xA9 \xE2\x80\xA8\"", true},
      {"0", true},
      {"", false},
      {"   ", false},
      {R"({"a":1} x)", false},                   // trailing text
      {R"({"a":1});alert(1);({"b":2})", false},  // a second statement
      {R"({"a":1}})", false},
      {R"([1,])", false},
      {R"({"a":1,})", false},
      {R"({a:1})", false},  // a bare key
      {R"({'a':1})", false},
      {R"(["a)", false},
      {"[\"a\nb\"]", false},   // a raw control character
      {R"(["\x41"])", false},  // not a JSON escape
      {R"(["\u00G1"])", false},
      {R"([01])", false},
      {R"([1.])", false},
      {R"([.5])", false},
      {R"([+1])", false},
      {R"([1e])", false},
      {R"([NaN])", false},
      {R"([undefined])", false},
      {R"([tru])", false},
      {"[\"\xC3\"]", false},                // not UTF-8
      {R"({"__proto__":{"x":1}})", false},  // would set the prototype
      {R"({"a":[{"__proto__":1}]})", false},
      {R"({"__pro\u0074o__":1})", false},  // an escaped key
      {R"({"key\"q":1})", false},
      {R"(["__proto__"])", true},  // a value, not a key
      {R"({"x":"__proto__"})", true},
      {std::string(10000, '[') + std::string(10000, ']'), true},  // no recursion to run out of
      {std::string(10000, '['), false},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(is_plain_json_literal(text), expected) << text.substr(0, 80);
}

TEST(EncodeReply, TagsOkErrorAndHeldResult) {
  EXPECT_EQ(encode_reply(true, R"({"a":1})"), R"(1{"a":1})");
  EXPECT_EQ(encode_reply(false, "Command x not found"), "0Command x not found");
  EXPECT_EQ(encode_reply(true, ""), "1");
  const std::string ticket = held_result_ticket();
  EXPECT_EQ(ticket.size(), 32u);
  EXPECT_EQ(ticket.find_first_not_of("0123456789abcdef"), std::string::npos) << ticket;
  EXPECT_NE(ticket, held_result_ticket());
  EXPECT_EQ(held_reply(ticket), "2" + ticket);
}

// The parts joined again: the first part's member with every later part's elements after it.
Json joined_parts(const std::vector<std::string>& parts, const std::string& member) {
  Json whole = Json::parse(parts.at(0));
  for (std::size_t i = 1; i < parts.size(); ++i) {
    for (const Json& item : Json::parse(parts[i])) whole[member].push_back(item);
  }
  return whole;
}

TEST(ResultParts, CutsTheMembersArrayOnlyBetweenItsElements) {
  struct Case {
    std::string text;
    std::size_t first, per_part;
    std::vector<std::string> parts;
  };
  // Names that look like the structure: brackets, braces, commas and quotes in strings, the
  // compact writer's own `{"old_name":`, escapes and text beyond ASCII.
  const std::string tricky =
      R"({"a":1,"proposals":[{"old_name":"x"},{"old_name":"{\"old_name\":][,"},)"
      R"({"old_name":"\u00e9\\\"]"},4,[5,[6,{"k":"]"}]],"s\u2028"],"b":"],\"proposals\":[1]"})";
  const Case cases[] = {
      {tricky,
       2,
       2,
       {R"({"a":1,"proposals":[{"old_name":"x"},{"old_name":"{\"old_name\":][,"}],"b":"],\"proposals\":[1]"})",
        R"([{"old_name":"\u00e9\\\"]"},4])", R"([[5,[6,{"k":"]"}]],"s\u2028"])"}},
      {tricky,
       5,
       10,
       {R"({"a":1,"proposals":[{"old_name":"x"},{"old_name":"{\"old_name\":][,"},{"old_name":"\u00e9\\\"]"},4,[5,[6,{"k":"]"}]]],"b":"],\"proposals\":[1]"})",
        R"(["s\u2028"])"}},
      {R"({ "proposals" : [ 1 , 2 , 3 ] })", 1, 1, {R"({ "proposals" : [1] })", "[2]", "[3]"}},
      {R"({"proposals":[1,2,3],"total":3})", 1, 5, {R"({"proposals":[1],"total":3})", "[2,3]"}},
      // Left whole: the member no longer than the first part, missing, no array, named twice,
      // only inside another member, or a result that is no object.
      {R"({"proposals":[1,2]})", 2, 1, {R"({"proposals":[1,2]})"}},
      {R"({"proposals":[]})", 1, 1, {R"({"proposals":[]})"}},
      {R"({"other":[1,2,3]})", 1, 1, {R"({"other":[1,2,3]})"}},
      {R"({"proposals":"[1,2,3]"})", 1, 1, {R"({"proposals":"[1,2,3]"})"}},
      {R"({"proposals":[1,2,3],"proposals":[4,5,6]})",
       1,
       1,
       {R"({"proposals":[1,2,3],"proposals":[4,5,6]})"}},
      {R"({"x":{"proposals":[1,2,3]}})", 1, 1, {R"({"x":{"proposals":[1,2,3]}})"}},
      {R"([1,2,3])", 1, 1, {R"([1,2,3])"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(is_plain_json_literal(c.text)) << c.text;
    const std::vector<std::string> parts = result_parts(c.text, "proposals", c.first, c.per_part);
    EXPECT_EQ(parts, c.parts) << c.text;
    if (parts.size() > 1) {
      EXPECT_EQ(joined_parts(parts, "proposals"), Json::parse(c.text)) << c.text;
    }
  }
}

TEST(ResultParts, AScansAnswerJoinsAgainToItself) {
  // An answer in the compact writer's form, with names that hold its own proposal opening.
  Json answer = {{"root", "/srv/jobs"}, {"total", 3001}, {"proposals", Json::array()}};
  for (int i = 0; i < 3001; ++i) {
    const std::string name = i % 7 == 0 ? "a\",{\"old_name\":\"" + std::to_string(i) + "].dwg"
                                        : "Level " + std::to_string(i) + " Plan.dwg";
    answer["proposals"].push_back({{"old_name", name},
                                   {"new_name", "P-" + std::to_string(i)},
                                   {"path", "/srv/jobs/" + name},
                                   {"status", "fix"}});
  }
  const std::string text = answer.dump();
  const std::vector<std::string> parts = result_parts(text, "proposals", 500, 1000);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(Json::parse(parts[0])["proposals"].size(), 500u);
  EXPECT_EQ(Json::parse(parts[3]).size(), 501u);
  EXPECT_EQ(joined_parts(parts, "proposals"), answer);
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

// The shared script, run in node against a stand-in transport: every front end injects it,
// so the registry, the error text and the frozen global seen here are what the page gets
// from the desktop window and from the e2e bridge alike.
constexpr const char* kSharedHarness = R"JS(
const fs = require('fs');
const bridgeScript = fs.readFileSync(process.argv[2], 'utf8');
const noChannel = fs.readFileSync(process.argv[3], 'utf8');
globalThis.window = globalThis;
window.top = window;
console.error = () => {};
(0, eval)(noChannel);
const out = { withoutChannel: window.__DRAVOLINT__ === undefined };
(0, eval)(bridgeScript);
const b = window.__DRAVOLINT__;
(0, eval)(bridgeScript);  // a second injection must not replace the first
(async () => {
  const t = window.__transport;
  out.keys = Object.keys(b).sort();
  out.dialogKeys = Object.keys(b.dialog).sort();
  out.frozen = Object.isFrozen(b) && Object.isFrozen(b.dialog);
  b.invoke = () => 'swapped';
  b.dialog.open = () => 'swapped';
  window.__DRAVOLINT__ = null;
  try { Object.defineProperty(window, '__DRAVOLINT__', { value: 1 }); } catch (e) { out.redefine = 'refused'; }
  out.stillThere = window.__DRAVOLINT__ === b && typeof b.invoke('echo') === 'object';
  out.echo = await b.invoke('echo', { batchId: 3, name: 'a"b' });
  out.echoNull = await b.invoke('echo', null);
  out.echoNone = await b.invoke('echo');
  // A transport that cannot part a result: invokeInParts hands it whole.
  const whole = await b.invokeInParts('echo', { n: 1 }, 'proposals');
  out.whole = [whole.result, whole.parts, await whole.next(), Object.isFrozen(whole)];
  const texts = {};
  for (const name of ['string', 'error', 'throw', 'object']) {
    try { await b.invoke(name); texts[name] = 'resolved'; } catch (e) { texts[name] = [typeof e, e]; }
  }
  try { await b.invoke('echo', { x: 1n }); } catch (e) { texts.bigint = typeof e; }
  try { await b.dialog.save({ x: 1n }); } catch (e) { texts.bigintDialog = typeof e; }
  out.texts = texts;
  out.dialog = await b.dialog.open({ directory: true });
  out.saved = await b.dialog.save({ title: 'Export' });
  try { await b.listen('x', 'not a function'); } catch (e) { out.badHandler = e; }
  const got = [];
  const pending = b.listen('scan:progress', (e) => got.push(e.payload));
  let early = false;
  pending.then(() => { early = true; });
  await new Promise((r) => setImmediate(r));  // every queued promise step has run
  out.listenWaitsForConnect = !early;
  t.open();
  const unlisten = await pending;
  await b.listen('scan:progress', () => { throw new Error('a broken listener'); });
  await b.listen('scan:progress', (e) => got.push('second:' + e.payload.done + ':' + e.event));
  t.deliver('other', {});
  t.deliver('scan:progress', { done: 1 });
  unlisten();
  unlisten();
  t.deliver('scan:progress', { done: 2 });
  out.events = got;
  out.calls = t.calls;
  console.log(JSON.stringify(out));
})();
)JS";

// A transport that answers from a table, and lets the harness deliver events and open the
// event channel by hand.
constexpr const char* kStubTransport = R"JS((deliver) => {
  let open;
  const opened = new Promise((r) => { open = r; });
  const t = window.__transport = { calls: [], deliver, open };
  return {
    invoke: (command, argsText) => {
      t.calls.push([command, argsText]);
      if (command === 'echo') return Promise.resolve(JSON.parse(argsText));
      if (command === 'string') return Promise.reject('No folder chosen. Check it in Settings.');
      if (command === 'error') return Promise.reject(new Error('handler gone'));
      if (command === 'object') return Promise.reject({ reason: 1 });
      throw new TypeError('thrown at once');
    },
    dialog: (kind, optionsText) => {
      t.calls.push([kind, optionsText]);
      return Promise.resolve(kind === 'open' ? ['/a', '/b'] : '/c.csv');
    },
    connect: () => opened,
  };
})JS";

TEST(PageBridgeScript, OneRegistryErrorTextAndFrozenObjectForEveryFrontEnd) {
  TempDir dir;
  write_file(dir / "harness.js", kSharedHarness);
  write_file(dir / "bridge.js", page_bridge_script(kStubTransport));
  write_file(dir / "none.js", page_bridge_script("() => null"));
  const std::string output = run_node({dir / "harness.js", dir / "bridge.js", dir / "none.js"});
  const Json out = Json::parse(output, nullptr, false);
  ASSERT_FALSE(out.is_discarded()) << output;

  EXPECT_TRUE(out["withoutChannel"].get<bool>());  // no channel, no half-made bridge
  EXPECT_EQ(out["keys"],
            Json::array({"dialog", "invoke", "invokeInParts", "listen"}));  // nothing else
  EXPECT_EQ(out["dialogKeys"], Json::array({"open", "save"}));
  EXPECT_TRUE(out["frozen"].get<bool>());
  EXPECT_EQ(out["redefine"], "refused");
  EXPECT_TRUE(out["stillThere"].get<bool>());
  EXPECT_EQ(out["echo"], (Json{{"batchId", 3}, {"name", "a\"b"}}));
  EXPECT_EQ(out["echoNull"], Json::object());
  EXPECT_EQ(out["echoNone"], Json::object());
  // Every rejection reaches the page as plain text, whatever the channel failed with.
  const Json& texts = out["texts"];
  EXPECT_EQ(texts["string"], Json::array({"string", "No folder chosen. Check it in Settings."}));
  EXPECT_EQ(texts["error"], Json::array({"string", "handler gone"}));
  EXPECT_EQ(texts["throw"], Json::array({"string", "thrown at once"}));
  EXPECT_EQ(texts["object"], Json::array({"string", "[object Object]"}));
  EXPECT_EQ(texts["bigint"], "string");
  EXPECT_EQ(texts["bigintDialog"], "string");
  EXPECT_EQ(out["dialog"], Json::array({"/a", "/b"}));
  EXPECT_EQ(out["saved"], "/c.csv");
  EXPECT_EQ(out["badHandler"], "listen needs a handler function");
  // listen resolves only once the channel can carry events.
  EXPECT_TRUE(out["listenWaitsForConnect"].get<bool>());
  // Both listeners hear the first event (a throwing one between them stops neither);
  // after unlisten (twice: harmless) only the second one hears.
  EXPECT_EQ(out["events"],
            Json::parse(R"([{"done":1},"second:1:scan:progress","second:2:scan:progress"])"));
  // What crossed to the transport: [name, argument JSON text]; a failed stringify sends nothing.
  EXPECT_EQ(out["calls"][0], Json::array({"echo", "{}"}));  // the swap attempt's call
  EXPECT_EQ(out["calls"][1], Json::array({"echo", R"({"batchId":3,"name":"a\"b"})"}));
  EXPECT_EQ(out["whole"], Json::parse(R"([{"n":1},1,null,true])"));
  EXPECT_EQ(out["calls"].size(), 11u) << out["calls"].dump();
}

// The desktop transport, run in node against stand-ins for WebKit's message handlers: the
// reply texts and the event script of the window reach the page as results and events.
constexpr const char* kDesktopHarness = R"JS(
const fs = require('fs');
const bridgeScript = fs.readFileSync(process.argv[2], 'utf8');
const deliveryScript = fs.readFileSync(process.argv[3], 'utf8');
const heldScript = fs.readFileSync(process.argv[4], 'utf8');
const partScripts = fs.readFileSync(process.argv[5], 'utf8');
const sent = [];
globalThis.window = globalThis;
window.top = window;
const handlers = {
  invoke: { postMessage(msg) {
    sent.push(['invoke', msg]);
    const [cmd, args] = msg;
    if (cmd === 'app_version') return Promise.resolve('1"1.0.4"');
    if (cmd === 'fail') return Promise.resolve('0No folder chosen. Check it in Settings.');
    if (cmd === 'echo') return Promise.resolve('1' + args);
    // A large result: its script comes first, or (late) only after the reply.
    if (cmd === 'big') { (0, eval)(heldScript); return Promise.resolve('2t1'); }
    // A result in parts: the first part's script before the reply, each other one when the
    // page asks for it.
    if (cmd === 'parted') { (0, eval)(partScripts.split('\n')[0]); return Promise.resolve('3p0,p1,p2'); }
    if (cmd === 'late') {
      return Promise.resolve('2t2').finally(() => Promise.resolve().then(() => window.__DRAVOLINT_HELD__({ ticket: 't2', result: [3] })));
    }
    return Promise.reject(new Error('handler gone'));
  } },
  dialog: { postMessage(msg) { sent.push(['dialog', msg]); return Promise.resolve('1["/a","/b"]'); } },
  part: { postMessage(ticket) {
    sent.push(['part', ticket]);
    const at = ['p0', 'p1', 'p2'].indexOf(ticket);
    if (at < 1) return Promise.resolve('0That part of the result is no longer held.');
    (0, eval)(partScripts.split('\n')[at]);
    return Promise.resolve('1null');
  } },
};
window.webkit = { messageHandlers: handlers };
(0, eval)(bridgeScript);
window.webkit = { messageHandlers: { invoke: { postMessage() { return Promise.resolve('1"stolen"'); } } } };
(async () => {
  const out = {};
  const b = window.__DRAVOLINT__;
  out.version = await b.invoke('app_version');
  try { await b.invoke('fail', {}); out.fail = 'resolved'; } catch (e) { out.failType = typeof e; out.fail = e; }
  out.echo = await b.invoke('echo', { batchId: 3 });
  try { await b.invoke('gone'); } catch (e) { out.gone = e; }
  out.held = await b.invoke('big');
  out.late = await b.invoke('late');
  const parted = await b.invokeInParts('parted', {}, 'proposals');
  out.parted = [parted.result, parted.parts, await parted.next(), await parted.next(), await parted.next()];
  const whole = await b.invokeInParts('echo', { n: 1 }, 'proposals');
  out.wholeParts = [whole.result, whole.parts, await whole.next()];
  const got = [];
  await b.listen('scan:progress', (e) => got.push(e.payload));
  (0, eval)(deliveryScript);
  window.__DRAVOLINT_EVENT__('scan:progress', 'not JSON');
  out.events = got;
  out.dialog = await b.dialog.open({ directory: true, multiple: true });
  out.sent = sent;
  console.log(JSON.stringify(out));
})();
)JS";

TEST(EventDeliveryScripts, RunsOfEventsInOrderUpToTheLength) {
  const std::vector<PageEvent> events = {
      {"watch:alert", R"({"path":"/j/a.dwg"})"},
      {"watch:checked", R"({"count":1,"last":"a.dwg"})"},
      {"watch:alert", R"({"path":"/j/b.dwg"})"},
  };
  const auto one = [&](std::size_t i) {
    return event_delivery_script(events[i].name, events[i].payload_json);
  };
  const std::size_t longest = std::max({one(0).size(), one(1).size(), one(2).size()});
  struct Case {
    std::size_t max_bytes;
    std::vector<std::vector<std::size_t>> runs;  // the events of each script, by index
  };
  const Case cases[] = {
      {kEventScriptBytes, {{0, 1, 2}}},
      {one(0).size() + one(1).size(), {{0, 1}, {2}}},
      {longest, {{0}, {1}, {2}}},
      {1, {{0}, {1}, {2}}},  // an event longer than the length still goes, alone
  };
  for (const Case& c : cases) {
    std::vector<std::string> want;
    for (const auto& run : c.runs) {
      std::string script;
      for (std::size_t i : run) script += one(i);
      want.push_back(script);
    }
    EXPECT_EQ(event_delivery_scripts(events, c.max_bytes), want) << c.max_bytes;
  }
  EXPECT_TRUE(event_delivery_scripts({}).empty());
}

TEST(DesktopBridgeScript, ReadsTheWindowsRepliesAndEvents) {
  TempDir dir;
  write_file(dir / "harness.js", kDesktopHarness);
  write_file(dir / "bridge.js", desktop_bridge_script());
  // Two events in one script, as a burst of events reaches the page.
  const std::vector<std::string> delivery =
      event_delivery_scripts({{"scan:progress",
                               "{\"phase\":\"checking\",\"done\":1,\"total\":2,"
                               "\"note\":\"a\\\"b \xE2\x80\xA8 </script>\"}"},
                              {"scan:progress", "{\"done\":2}"}});
  ASSERT_EQ(delivery.size(), 1u);
  write_file(dir / "deliver.js", delivery[0]);
  const Json kHeldResult = {{"proposals", {1, 2}}, {"note", "a\"b\\ \xE2\x80\xA8 </script>\n"}};
  write_file(dir / "held.js", held_result_script("t1", kHeldResult.dump()));
  const std::vector<std::string> parts =
      result_parts(R"({"proposals":[1,"a\"]",3,4,5],"total":5})", "proposals", 2, 2);
  ASSERT_EQ(parts.size(), 3u);
  write_file(dir / "parts.js", held_part_script("p0", 0, parts[0]) + "\n" +
                                   held_part_script("p1", 1, parts[1]) + "\n" +
                                   held_part_script("p2", 2, parts[2]));
  const std::string output = run_node({dir / "harness.js", dir / "bridge.js", dir / "deliver.js",
                                       dir / "held.js", dir / "parts.js"});
  const Json out = Json::parse(output, nullptr, false);
  ASSERT_FALSE(out.is_discarded()) << output;

  EXPECT_EQ(out["version"], "1.0.4");  // the handlers taken at injection, not the swapped ones
  EXPECT_EQ(out["failType"], "string");
  EXPECT_EQ(out["fail"], "No folder chosen. Check it in Settings.");
  EXPECT_EQ(out["echo"], (Json{{"batchId", 3}}));
  EXPECT_EQ(out["gone"], "handler gone");
  // A large result reaches the call whose reply carries its ticket, in either order.
  EXPECT_EQ(out["held"], kHeldResult);
  EXPECT_EQ(out["late"], Json::array({3}));
  // A result in parts: the first with the reply, the others in order, then null; a reply
  // that is not in parts is the whole result.
  EXPECT_EQ(out["parted"], Json::parse(R"([{"proposals":[1,"a\"]"],"total":5},3,[3,4],[5],null])"));
  EXPECT_EQ(out["wholeParts"], Json::parse(R"([{"n":1},1,null])"));
  ASSERT_EQ(out["events"].size(), 3u) << out["events"].dump();
  EXPECT_EQ(out["events"][0]["done"], 1);
  EXPECT_EQ(out["events"][0]["note"], "a\"b \xE2\x80\xA8 </script>");
  EXPECT_EQ(out["events"][1]["done"], 2);
  EXPECT_EQ(out["events"][2], "not JSON");  // a payload that is no JSON arrives as its text
  EXPECT_EQ(out["dialog"], Json::array({"/a", "/b"}));
  // What crossed to the handlers: [command, argument JSON text] pairs.
  EXPECT_EQ(out["sent"][0], Json::array({"invoke", Json::array({"app_version", "{}"})}));
  EXPECT_EQ(out["sent"][1], Json::array({"invoke", Json::array({"fail", "{}"})}));
  EXPECT_EQ(out["sent"][6], Json::array({"invoke", Json::array({"parted", "{}", "proposals"})}));
  EXPECT_EQ(out["sent"][7], Json::array({"part", "p1"}));
  EXPECT_EQ(out["sent"][8], Json::array({"part", "p2"}));
  EXPECT_EQ(
      out["sent"].back(),
      Json::array({"dialog", Json::array({"open", R"({"directory":true,"multiple":true})"})}));
}

}  // namespace
}  // namespace dravolint::shell

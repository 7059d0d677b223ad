// shell/bridge_script.h: the page's side of the bridge, and the texts that cross it.
//
// The page finds one global object, `__DRAVOLINT__`, with invoke, invokeInParts, listen and
// dialog.open / dialog.save: nothing else of the shell is reachable from the page. It is injected
// before the page's own script, into the app's own origin only. The desktop window and the e2e test
// bridge inject the same script and differ only in the transport they hand it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravolint::shell {

// The bridge object as every front end injects it at document start: the argument text,
// the error text (always a plain string), the listener registry and the frozen global are
// this one script's. `transport` is a JavaScript function expression that is called once
// with `deliver(name, payload)` and answers the front end's channel:
//   { invoke(command, argsText), dialog(kind, optionsText), connect?(),
//     invokeParts?(command, argsText, member) }
// where invoke and dialog return a promise of the decoded result (rejected with the error),
// invokeParts one of { result, parts, next() } (see result_parts)
// and connect, when present, a promise that is settled once events can arrive; or null when
// the channel is missing, in which case no bridge object is made.
std::string page_bridge_script(std::string_view transport);

// The desktop window's bridge: the shared script over three WebKit message handlers with
// reply, "invoke" ([command, argument JSON text], and the member a result is asked in parts
// by), "part" (a held part's ticket) and "dialog" (["open"|"save", options
// JSON text]), both answering with `encode_reply` or `held_reply` text; events arrive through
// `event_delivery_script`.
std::string desktop_bridge_script();

// A reply as the bridge script reads it: "1" + the JSON result, or "0" + the plain error text.
std::string encode_reply(bool ok, std::string_view body);

// A large result does not travel inside the message reply: handed over there, it is copied
// into a script value, serialised and rebuilt in the web process before the page copies and
// parses it again, which for a 100,000-file scan (12 MB) cost more than the scan. It is
// evaluated in the page instead, as the argument of one call that the engine reads with its
// JSON reader straight from the script's text (`held_result_script`), under a fresh random
// ticket; the reply carries only "2" + the ticket (`held_reply`), so the result reaches only
// the call that asked. Results of at least this many bytes go that way, when they are
// `is_plain_json_literal`.
inline constexpr std::size_t kHeldResultBytes = 64 * 1024;
std::string held_result_ticket();  // 32 hex digits from the kernel's generator
std::string held_result_script(std::string_view ticket, std::string_view result_json);
// True when `text` is one JSON value (RFC 8259, valid UTF-8) with no object key that is
// "__proto__" or written with an escape: exactly then its text, read as a script, is the
// same value, with nothing run and no prototype set. Anything else keeps the message reply.
bool is_plain_json_literal(std::string_view text);
std::string held_reply(std::string_view ticket);

// A large result asked for in parts (the page's invokeInParts, naming one array member of the
// result): the page paints the first part while the rest is still on its way, instead of
// waiting for the engine to read every one of 100,000 proposals. `result_parts` cuts a
// `is_plain_json_literal` object into the object with the member holding its first `first`
// elements, then arrays of the next `per_part` elements each, in order; the cuts come from
// reading the text as JSON, so a name holding brackets, quotes or `{"old_name":` cannot
// move them. The text as it is, alone, when the member is missing, named twice, no array or
// no longer than `first`. Each part goes as its own held result script under its own
// ticket: the first before the reply, which is "3" + the tickets in order, comma-separated
// (`held_parts_reply`); each other one when the page asks for it by its ticket (the "part"
// message handler), so the engine reads no part before the page has painted the ones before.
// The window keeps the parts not yet asked for of the newest kHeldPartResults results.
inline constexpr std::size_t kFirstPartItems = 500;
inline constexpr std::size_t kPartItems = 5000;
inline constexpr std::size_t kHeldPartResults = 2;
std::vector<std::string> result_parts(std::string_view result_json, std::string_view member,
                                      std::size_t first = kFirstPartItems,
                                      std::size_t per_part = kPartItems);
// The same cut without copying the text (a copy of 20 MB is itself felt): the first part, and
// where each later part's elements lie in the text. `cut()` is false for a text left whole.
struct ResultCut {
  std::string head;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // [from, to) of parts 1, 2, ...
  bool cut() const { return !spans.empty(); }
  std::size_t parts() const { return spans.size() + 1; }
};
ResultCut cut_result(std::string_view result_json, std::string_view member,
                     std::size_t first = kFirstPartItems, std::size_t per_part = kPartItems);
// Part `part` of `result_json` as cut: the head, or an array of the part's elements.
std::string cut_part(std::string_view result_json, const ResultCut& cut, std::size_t part);
// The script of part `part` (0: the result object itself) of a result in parts.
std::string held_part_script(std::string_view ticket, std::size_t part, std::string_view json);
std::string held_parts_reply(const std::vector<std::string>& tickets);

// The script that hands one core event to the page's listeners.
std::string event_delivery_script(std::string_view event, std::string_view payload_json);

// One core event as it waits for the page: its name and its payload's JSON text.
struct PageEvent {
  std::string name;
  std::string payload_json;
};

// The scripts that hand `events` to the page's listeners in their order, each holding as many
// events as fit in `max_bytes` of script (an event longer than that goes alone). A burst of
// events (thousands of files copied into a watched folder) so costs the window one script
// evaluation per run of events, not one per event.
inline constexpr std::size_t kEventScriptBytes = 256 * 1024;
std::vector<std::string> event_delivery_scripts(const std::vector<PageEvent>& events,
                                                std::size_t max_bytes = kEventScriptBytes);

// True for an address of the app's own origin (dravolint://app and below it). Everything
// else (another scheme, another host, "dravolint://app.evil", user-info tricks) is foreign.
bool is_app_uri(std::string_view uri);

}  // namespace dravolint::shell

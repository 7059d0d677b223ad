// shell/bridge_script.h: the page's side of the desktop bridge, and the texts that cross it.
//
// The page finds one global object, `__DRAVOLINT__`, with invoke, listen and dialog.open /
// dialog.save: nothing else of the shell is reachable from the page. It is injected before
// the page's own script, into the app's own origin only.
#pragma once
#include <string>
#include <string_view>

namespace dravolint::shell {

// The script injected at document start. It talks to two WebKit message handlers with
// reply: "invoke" ([command, argument JSON text]) and "dialog" (["open"|"save", options
// JSON text]). Both answer with `encode_reply` text.
std::string desktop_bridge_script();

// A reply as the bridge script reads it: "1" + the JSON result, or "0" + the plain error text.
std::string encode_reply(bool ok, std::string_view body);

// A JSON string literal (also a valid JavaScript literal: U+2028 and U+2029 are escaped).
std::string json_quote(std::string_view text);

// The script that hands one core event to the page's listeners.
std::string event_delivery_script(std::string_view event, std::string_view payload_json);

// True for an address of the app's own origin (dravolint://app and below it). Everything
// else (another scheme, another host, "dravolint://app.evil", user-info tricks) is foreign.
bool is_app_uri(std::string_view uri);

}  // namespace dravolint::shell

// shell/bridge_script.cpp
#include "shell/bridge_script.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "json/writer.h"
#include "platform/host.h"
#include "shell/context.h"

namespace dravolint::shell {

// The injected script does nothing in any frame but the top one, or when the global already
// exists, so an embedded frame or a second injection gets no bridge. send turns a missing or null
// argument into {} and wraps the call in a promise, so a synchronous throw from the transport and
// a rejection both reach the page as plain text. listen asks the transport to connect on every
// call and resolves to a function that removes only that one registration, so a handler added
// twice is held twice. deliver walks a copy of the set, so a handler that stops itself does not
// disturb the loop.
std::string page_bridge_script(std::string_view transport) {
  // The front end's transport is a function expression that receives `deliver` and answers
  // { invoke(command, argsText), dialog(kind, optionsText), connect() } (connect may be
  // absent), or null when its channel is missing. invoke and dialog return a promise of the
  // decoded result, rejected with the error. Everything the page can see of the bridge is
  // built here, once for every front end: the argument text, the error text, the listener
  // registry and the frozen global, which a later script can neither replace nor redefine.
  std::string script = R"JS((() => {
  'use strict';
  if (window.top !== window || window.__DRAVOLINT__) return;
  const asText = (e) => (typeof e === 'string' ? e : String((e && e.message) || e));
  const listeners = new Map();
  const deliver = (name, payload) => {
    const set = listeners.get(name);
    if (!set) return;
    for (const entry of Array.from(set)) {
      try { entry.handler({ event: name, payload }); } catch (e) { console.error(e); }
    }
  };
  const transport = (@TRANSPORT@)(deliver);
  if (!transport) return;
  const send = (call, a, b) => {
    let argsText;
    try {
      argsText = JSON.stringify(b === undefined || b === null ? {} : b);
    } catch (e) {
      return Promise.reject(asText(e));
    }
    return new Promise((resolve) => resolve(call(String(a), argsText)))
      .catch((e) => { throw asText(e); });
  };
  const listen = (event, handler) => {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    const name = String(event);
    let set = listeners.get(name);
    if (!set) { set = new Set(); listeners.set(name, set); }
    const entry = { handler };
    set.add(entry);
    const stop = () => { set.delete(entry); };
    return Promise.resolve(transport.connect ? transport.connect() : undefined).then(() => stop);
  };
  // A result whose array `member` may come in parts: { result, parts, next() }, `result` with
  // the member's first elements, `parts` how many parts there are (1: all of it is in
  // `result`) and `next` a promise of the next part's elements, or of null once all are in.
  // A transport that cannot part a result hands it whole.
  const whole = (result) => Object.freeze({ result, parts: 1, next: () => Promise.resolve(null) });
  const inParts = (got) => Object.freeze({
    result: got.result,
    parts: got.parts,
    next: () => Promise.resolve().then(got.next).catch((e) => { throw asText(e); }),
  });
  const invokeInParts = (command, args, member) => (transport.invokeParts
    ? send((c, a) => transport.invokeParts(c, a, String(member)), command, args).then(inParts)
    : send(transport.invoke, command, args).then(whole));
  const bridge = Object.freeze({
    invoke: (command, args) => send(transport.invoke, command, args),
    invokeInParts,
    listen,
    dialog: Object.freeze({
      open: (options) => send(transport.dialog, 'open', options),
      save: (options) => send(transport.dialog, 'save', options),
    }),
  });
  Object.defineProperty(window, '__DRAVOLINT__', { value: bridge });
})();
)JS";
  // The transport is spliced in as text at its one placeholder, 11 characters long, so it must be
  // a complete JavaScript function expression; the script calls it once with deliver.
  const std::size_t at = script.find("@TRANSPORT@");
  script.replace(at, 11, transport);
  return script;
}

// Replies are tagged by their first character: "1" a JSON result, "2" a held ticket, "3"
// comma-separated part tickets, and any other tag an error whose text follows. Without a "part"
// handler, invokeParts stays undefined and the page's invokeInParts falls back to one whole
// result. A later part is fetched only in next(): its ticket is posted, the reply is decoded so an
// error reply rejects, and only then is the held part taken. take and __DRAVOLINT_HELD__ meet in
// the held map, whichever comes first.
std::string desktop_bridge_script() {
  // The handlers are captured once, so a script that later replaces window.webkit cannot
  // redirect the page's calls. A large result comes ahead of its reply under a ticket
  // (held_result_script); the reply "2" + ticket takes it, whichever arrives first.
  return page_bridge_script(R"JS((deliver) => {
    const handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.invoke || !handlers.dialog) return null;
    const postInvoke = handlers.invoke.postMessage.bind(handlers.invoke);
    const postDialog = handlers.dialog.postMessage.bind(handlers.dialog);
    const postPart = handlers.part ? handlers.part.postMessage.bind(handlers.part) : null;
    const held = new Map();
    const take = (ticket) => new Promise((resolve) => {
      const got = held.get(ticket);
      if (got && 'result' in got) {
        held.delete(ticket);
        resolve(got.result);
      } else {
        held.set(ticket, { resolve });
      }
    });
    Object.defineProperty(window, '__DRAVOLINT_HELD__', {
      value: (envelope) => {
        // For the page's measures: the engine has read the result's text (or the first part
        // of it, which the page paints first) by now.
        if (!envelope || !envelope.part) {
          performance.clearMarks('bridge-held-result');
          performance.mark('bridge-held-result');
        }
        const ticket = envelope && envelope.ticket;
        const got = held.get(ticket);
        if (got && got.resolve) {
          held.delete(ticket);
          got.resolve(envelope.result);
        } else {
          held.set(ticket, { result: envelope.result });
        }
      },
    });
    const decode = (reply) => {
      const text = String(reply);
      const tag = text.charAt(0);
      if (tag === '1') return JSON.parse(text.slice(1));
      if (tag === '2') return take(text.slice(1));
      throw text.slice(1);
    };
    Object.defineProperty(window, '__DRAVOLINT_EVENT__', {
      value: (name, payloadText) => {
        let payload;
        try { payload = JSON.parse(payloadText); } catch (e) { payload = payloadText; }
        deliver(name, payload);
      },
    });
    // "3" + tickets: a result in parts (result_parts), each part under its own ticket; the
    // window sends each part after the first when it is asked for.
    const decodeParts = (reply) => {
      const text = String(reply);
      if (text.charAt(0) !== '3') {
        return Promise.resolve(decode(reply)).then((result) => ({ result, parts: 1, next: () => null }));
      }
      const tickets = text.slice(1).split(',');
      let taken = 1;
      return take(tickets[0]).then((result) => ({
        result,
        parts: tickets.length,
        next: () => {
          if (taken >= tickets.length) return null;
          const ticket = tickets[taken++];
          return postPart(ticket).then(decode).then(() => take(ticket));
        },
      }));
    };
    return {
      invoke: (command, argsText) => postInvoke([command, argsText]).then(decode),
      invokeParts: postPart
        ? (command, argsText, member) => postInvoke([command, argsText, member]).then(decodeParts)
        : undefined,
      dialog: (kind, optionsText) => postDialog([kind, optionsText]).then(decode),
    };
  })JS");
}

// Sixteen random bytes become 32 lowercase hex digits, high nibble first, so a byte 0xa7 gives
// "a7"; the ticket holds only hex digits and goes into the JSON script and the reply text
// unchanged.
std::string held_result_ticket() {
  std::array<unsigned char, 16> bytes{};
  platform::random_bytes(bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xf]);
  }
  return out;
}

namespace {

// Only the four whitespace characters JSON allows; a vertical tab or a form feed ends the scan and
// fails the caller.
bool json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A JSON string at `at` (its opening quote); true with `at` past the closing quote. `key`
// (when given) is set when the string is exactly "__proto__" or holds an escape.
bool skip_string(std::string_view t, std::size_t& at, bool* unsafe_key) {
  // start is the first byte after the opening quote. The "__proto__" test compares the raw bytes
  // between the quotes, so a key spelled with an escape is caught by the escaped flag instead.
  const std::size_t start = ++at;
  bool escaped = false;
  while (at < t.size()) {
    const unsigned char c = static_cast<unsigned char>(t[at]);
    if (c == '"') {
      if (unsafe_key != nullptr)
        *unsafe_key = escaped || t.substr(start, at - start) == "__proto__";
      ++at;
      return true;
    }
    // Raw control characters are not allowed inside a JSON string.
    if (c < 0x20) return false;
    if (c == '\\') {
      escaped = true;
      if (++at >= t.size()) return false;
      const char e = t[at];
      if (e == 'u') {
        // The four digits must lie inside the text; afterwards at rests on the last digit and the
        // shared ++at below steps past it.
        if (at + 4 >= t.size()) return false;
        for (int k = 1; k <= 4; ++k) {
          if (!std::isxdigit(static_cast<unsigned char>(t[at + k]))) return false;
        }
        at += 4;
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    ++at;
  }
  return false;
}

// Follows JSON's number grammar: an optional minus, a single 0 or digits, an optional fraction, an
// optional exponent. "-0.5e+3" is taken whole; "01" stops after the 0, and the caller then refuses
// the 1 because it cannot follow a value. "+1" and ".5" fail here.
bool skip_number(std::string_view t, std::size_t& at) {
  auto digits = [&] {
    const std::size_t from = at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    return at > from;
  };
  if (at < t.size() && t[at] == '-') ++at;
  if (at < t.size() && t[at] == '0') {
    ++at;
  } else if (!digits()) {
    return false;
  }
  if (at < t.size() && t[at] == '.') {
    ++at;
    if (!digits()) return false;
  }
  if (at < t.size() && (t[at] == 'e' || t[at] == 'E')) {
    ++at;
    if (at < t.size() && (t[at] == '+' || t[at] == '-')) ++at;
    if (!digits()) return false;
  }
  return true;
}

}  // namespace

// A stack of open containers stands in for recursion. The outer loop reads one value. A non-empty
// container continues back to read its first element, after an object's first key and colon. A
// scalar or an empty container falls through to the inner loop, which closes as many containers as
// the text closes. After a comma, the inner loop reads the next key when inside an object, then
// returns to the outer loop for the value.
bool is_plain_json_literal(std::string_view t) {
  // Invalid UTF-8 is refused before anything else, so the scan below can take the text one byte at
  // a time.
  if (!g_utf8_validate(t.data(), static_cast<gssize>(t.size()), nullptr)) return false;
  std::vector<char> open;  // the containers entered: '{' or '['
  std::size_t at = 0;
  auto space = [&] {
    while (at < t.size() && json_space(t[at])) ++at;
  };
  // After a value: a comma and the next member, the end of its container, or the end.
  for (;;) {
    space();
    // An empty text, or one that ends where a value is due (after "[", ":" or ","), fails here.
    if (at >= t.size()) return false;
    // A value.
    const char c = t[at];
    if (c == '{' || c == '[') {
      open.push_back(c);
      ++at;
      space();
      // An empty container closes at once and is then treated by the inner loop like a scalar.
      if (at < t.size() && t[at] == (c == '{' ? '}' : ']')) {
        open.pop_back();
        ++at;
      } else if (c == '{') {
        bool unsafe = false;
        if (at >= t.size() || t[at] != '"' || !skip_string(t, at, &unsafe) || unsafe) return false;
        space();
        if (at >= t.size() || t[at] != ':') return false;
        ++at;
        continue;
      } else {
        continue;
      }
    } else if (c == '"') {
      if (!skip_string(t, at, nullptr)) return false;
    } else if (t.substr(at, 4) == "true" || t.substr(at, 4) == "null") {
      at += 4;
    } else if (t.substr(at, 5) == "false") {
      at += 5;
    } else if (!skip_number(t, at)) {
      return false;
    }
    // What follows a value.
    for (;;) {
      space();
      // With every container closed, only whitespace may remain, so "1 2" or "{} x" is refused.
      if (open.empty()) return at == t.size();
      if (at >= t.size()) return false;
      const char next = t[at++];
      if (next == (open.back() == '{' ? '}' : ']')) {
        open.pop_back();
        continue;
      }
      if (next != ',') return false;
      space();
      // A trailing comma, as in [1,], fails back in the outer loop, since ']' does not start a
      // value.
      if (open.back() == '{') {
        bool unsafe = false;
        if (at >= t.size() || t[at] != '"' || !skip_string(t, at, &unsafe) || unsafe) return false;
        space();
        if (at >= t.size() || t[at] != ':') return false;
        ++at;
      }
      break;
    }
  }
}

// The ticket is escaped, but the result is appended raw, so it must already have passed
// is_plain_json_literal.
std::string held_result_script(std::string_view ticket, std::string_view result_json) {
  // The one form the engine reads with its JSON reader straight from the script's bytes (a
  // call of a global with one JSON argument); any other would go through the full
  // JavaScript parser, many times slower on 12 MB.
  std::string out = "__DRAVOLINT_HELD__({\"ticket\":";
  out.reserve(out.size() + ticket.size() + result_json.size() + 16);
  json::append_escaped(out, ticket, json::Quoting::script);
  out += ",\"result\":";
  out += result_json;
  out += "});";
  return out;
}

// The page's decode reads "2" as a ticket to wait for in its held map.
std::string held_reply(std::string_view ticket) {
  return "2" + std::string(ticket);
}

namespace {

// Past the value at `at` in a text already found to be plain JSON: strings are skipped whole,
// so a bracket or a quote inside one is never taken for the structure.
void skip_value(std::string_view t, std::size_t& at) {
  // at must point at a value of text that passed is_plain_json_literal. depth counts open
  // brackets; a scalar at depth 0 runs up to the next comma, closer or whitespace. The loop ends
  // once the first container is closed again, leaving at past its closer.
  std::size_t depth = 0;
  do {
    const char c = t[at];
    if (c == '"') {
      skip_string(t, at, nullptr);
    } else if (c == '{' || c == '[') {
      ++depth;
      ++at;
    } else if (c == '}' || c == ']') {
      --depth;
      ++at;
    } else if (depth > 0) {
      ++at;
    } else {
      while (at < t.size() && std::string_view(",]} \t\n\r").find(t[at]) == std::string_view::npos)
        ++at;
    }
  } while (depth > 0 && at < t.size());
}

void skip_space(std::string_view t, std::size_t& at) {
  while (at < t.size() && json_space(t[at])) ++at;
}

}  // namespace

// Walks only the members of the top-level object, skipping every other value whole, and records
// each element of the named array as a byte span. A text that is not an object gives no cut.
ResultCut cut_result(std::string_view t, std::string_view member, std::size_t first,
                     std::size_t per_part) {
  ResultCut none;
  // A zero size for the first part or for the later parts leaves the text whole.
  if (first == 0 || per_part == 0) return none;
  std::size_t at = 0;
  skip_space(t, at);
  if (at >= t.size() || t[at] != '{') return none;
  ++at;
  // npos means the member has not been seen yet, so a second member of the same name refuses the
  // cut.
  std::size_t open = std::string_view::npos;  // the member's '[' and ']'
  std::size_t close = 0;
  std::vector<std::pair<std::size_t, std::size_t>> items;  // each element's first and end
  for (;;) {
    skip_space(t, at);
    if (at >= t.size() || t[at] != '"') break;  // '}': an empty object or the end
    const std::size_t key_start = at + 1;
    skip_string(t, at, nullptr);
    // These are the raw bytes between the quotes; keys with escapes never pass
    // is_plain_json_literal, so comparing them raw matches the name.
    const std::string_view key = t.substr(key_start, at - 1 - key_start);
    skip_space(t, at);
    ++at;  // ':'
    skip_space(t, at);
    if (key == member) {
      if (open != std::string_view::npos || t[at] != '[') return none;
      open = at++;
      skip_space(t, at);
      // Each span runs from an element's first byte to the end of its value, with whitespace and
      // commas left out.
      while (t[at] != ']') {
        const std::size_t from = at;
        skip_value(t, at);
        items.emplace_back(from, at);
        skip_space(t, at);
        if (t[at] == ',') ++at;
        skip_space(t, at);
      }
      close = at++;
    } else {
      skip_value(t, at);
    }
    skip_space(t, at);
    if (at >= t.size() || t[at] != ',') break;
    ++at;
  }
  // A member with no more than first elements, such as 500 of 500, stays whole.
  if (open == std::string_view::npos || items.size() <= first) return none;
  ResultCut cut;
  // The head is the text up to the member's '[', then elements 0 to first-1 with their commas as
  // written, then the text from its ']'. For example, {"a":[1,2,3],"b":0} with first 2 becomes
  // {"a":[1,2],"b":0}.
  cut.head.reserve(open + 1 + items[first - 1].second - items[0].first + t.size() - close);
  cut.head.append(t.substr(0, open + 1));
  cut.head.append(t.substr(items[0].first, items[first - 1].second - items[0].first));
  cut.head.append(t.substr(close));
  // With 12,000 elements, first 500 and per_part 5,000, the spans cover elements 500 to 5,499,
  // 5,500 to 10,499 and 10,500 to 11,999: four parts in all, the last one short.
  for (std::size_t from = first; from < items.size(); from += per_part) {
    const std::size_t last = std::min(items.size(), from + per_part) - 1;
    cut.spans.emplace_back(items[from].first, items[last].second);
  }
  return cut;
}

// The spans are offsets into the cut text, so text must be that same text. Part n wraps span n-1
// in brackets with the elements' commas as written; .at throws std::out_of_range for a part past
// the last span.
std::string cut_part(std::string_view text, const ResultCut& cut, std::size_t part) {
  if (part == 0) return cut.head;
  const auto [from, to] = cut.spans.at(part - 1);
  std::string out;
  out.reserve(to - from + 2);
  out.push_back('[');
  out.append(text.substr(from, to - from));
  out.push_back(']');
  return out;
}

// A text that cannot be cut comes back as its only part, so the caller always has at least one
// part to send.
std::vector<std::string> result_parts(std::string_view text, std::string_view member,
                                      std::size_t first, std::size_t per_part) {
  const ResultCut cut = cut_result(text, member, first, per_part);
  if (!cut.cut()) return {std::string(text)};
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < cut.parts(); ++i) parts.push_back(cut_part(text, cut, i));
  return parts;
}

// Part 0 carries no "part" field, which is what lets the page's held handler set its performance
// mark for the first part only; later parts carry their number.
std::string held_part_script(std::string_view ticket, std::size_t part, std::string_view json) {
  if (part == 0) return held_result_script(ticket, json);
  std::string out = "__DRAVOLINT_HELD__({\"ticket\":";
  out.reserve(out.size() + ticket.size() + json.size() + 40);
  json::append_escaped(out, ticket, json::Quoting::script);
  out += ",\"part\":";
  out += std::to_string(part);
  out += ",\"result\":";
  out += json;
  out += "});";
  return out;
}

// The page splits this on commas and takes the first ticket at once; the order is the parts'
// order. An empty list gives just "3".
std::string held_parts_reply(const std::vector<std::string>& tickets) {
  std::string out = "3";
  for (std::size_t i = 0; i < tickets.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += tickets[i];
  }
  return out;
}

// The page's decode parses the text after '1' as JSON and throws the text after any tag other than
// '1', '2' or '3' as the error.
std::string encode_reply(bool ok, std::string_view body) {
  std::string out;
  out.reserve(body.size() + 1);
  out.push_back(ok ? '1' : '0');
  out.append(body);
  return out;
}

// Both the name and the payload go as quoted script strings, so the payload is parsed in the page
// by __DRAVOLINT_EVENT__, which falls back to the raw text when it is not JSON. The leading check
// makes the script do nothing where the bridge never ran.
std::string event_delivery_script(std::string_view event, std::string_view payload_json) {
  using json::Quoting;
  return "window.__DRAVOLINT_EVENT__ && window.__DRAVOLINT_EVENT__(" +
         json::quoted(event, Quoting::script) + ", " + json::quoted(payload_json, Quoting::script) +
         ");";
}

// A run is closed before an event that would push it past max_bytes, but an event always goes into
// an empty run. With a 100-byte limit and events of 40, 40 and 40 bytes, this gives two scripts of
// 80 and 40 bytes. No events give no scripts.
std::vector<std::string> event_delivery_scripts(const std::vector<PageEvent>& events,
                                                std::size_t max_bytes) {
  std::vector<std::string> scripts;
  std::string run;
  for (const PageEvent& event : events) {
    std::string one = event_delivery_script(event.name, event.payload_json);
    if (!run.empty() && run.size() + one.size() > max_bytes) {
      scripts.push_back(std::move(run));
      run.clear();
    }
    run += one;
  }
  if (!run.empty()) scripts.push_back(std::move(run));
  return scripts;
}

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace dravolint::shell

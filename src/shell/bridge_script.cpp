// shell/bridge_script.cpp
#include "shell/bridge_script.h"

#include <cstdio>

#include "shell/context.h"

namespace dravolint::shell {

std::string desktop_bridge_script() {
  // The handlers are captured once, so a script that later replaces window.webkit cannot
  // redirect the page's calls; the global is frozen and cannot be redefined.
  return R"JS((() => {
  'use strict';
  if (window.top !== window || window.__DRAVOLINT__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.invoke || !handlers.dialog) return;
  const postInvoke = handlers.invoke.postMessage.bind(handlers.invoke);
  const postDialog = handlers.dialog.postMessage.bind(handlers.dialog);
  const asText = (e) => (typeof e === 'string' ? e : String((e && e.message) || e));
  const decode = (reply) => {
    const text = String(reply);
    if (text.charAt(0) === '1') return JSON.parse(text.slice(1));
    throw text.slice(1);
  };
  const send = (post, a, b) => {
    let argsText;
    try {
      argsText = JSON.stringify(b === undefined || b === null ? {} : b);
    } catch (e) {
      return Promise.reject(asText(e));
    }
    return post([String(a), argsText]).then(decode, (e) => { throw asText(e); });
  };
  const listeners = new Map();
  const listen = (event, handler) => {
    if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
    const name = String(event);
    let set = listeners.get(name);
    if (!set) { set = new Set(); listeners.set(name, set); }
    const entry = { handler };
    set.add(entry);
    return Promise.resolve(() => { set.delete(entry); });
  };
  const deliver = (name, payloadText) => {
    const set = listeners.get(name);
    if (!set) return;
    let payload;
    try { payload = JSON.parse(payloadText); } catch (e) { payload = payloadText; }
    for (const entry of Array.from(set)) {
      try { entry.handler({ event: name, payload }); } catch (e) { console.error(e); }
    }
  };
  const bridge = Object.freeze({
    invoke: (command, args) => send(postInvoke, command, args),
    listen,
    dialog: Object.freeze({
      open: (options) => send(postDialog, 'open', options),
      save: (options) => send(postDialog, 'save', options),
    }),
  });
  Object.defineProperty(window, '__DRAVOLINT__', { value: bridge });
  Object.defineProperty(window, '__DRAVOLINT_EVENT__', { value: deliver });
})();
)JS";
}

std::string encode_reply(bool ok, std::string_view body) {
  std::string out;
  out.reserve(body.size() + 1);
  out.push_back(ok ? '1' : '0');
  out.append(body);
  return out;
}

std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else if (c == 0xE2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string event_delivery_script(std::string_view event, std::string_view payload_json) {
  return "window.__DRAVOLINT_EVENT__ && window.__DRAVOLINT_EVENT__(" + json_quote(event) + ", " +
         json_quote(payload_json) + ");";
}

bool is_app_uri(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  const std::string_view rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace dravolint::shell

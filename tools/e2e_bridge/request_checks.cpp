// tools/e2e_bridge/request_checks.cpp
#include "request_checks.h"

#include <sys/random.h>

#include <array>
#include <cstdio>

#include "shell/bridge_script.h"

namespace dravolint::e2e {

// getrandom may fill fewer bytes than asked, so the loop keeps going until all 32 are filled. A
// call that returns zero or a negative value adds nothing and is simply tried again.
std::string make_token() {
  std::array<unsigned char, 32> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string out;
  // Each byte becomes exactly two lowercase hex digits, for example 0x0a gives "0a", so the token
  // is always 64 characters and contains no quote or other character that needs escaping.
  for (unsigned char b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

// A length mismatch is refused at once. An empty expected token refuses everything, so an empty
// given token can never match it. For equal lengths, every byte pair is XORed into diff, and any
// differing byte leaves a bit set. The result is zero only when all bytes match.
bool same_token(std::string_view expected, std::string_view given) {
  if (expected.size() != given.size() || expected.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  }
  return diff == 0;
}

bool host_allowed(std::string_view host, int port) {
  const std::string suffix = ":" + std::to_string(port);
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

bool origin_allowed(std::string_view origin, int port) {
  return origin.starts_with("http://") && host_allowed(origin.substr(7), port);
}

// Builds the page-side transport as JavaScript text, writes this run's address and token into it,
// and hands it to the shell's page bridge script, which wraps it as the desktop window's bridge
// does.
std::string http_bridge_script(std::string_view base_url, std::string_view token) {
  // Commands and dialogs are POSTs carrying the token; events come over one event stream,
  // opened by the first listen, which resolves once the stream is open so that no event
  // sent after it is missed.
  std::string transport = R"JS((deliver) => {
    const BASE = '@BASE@';
    const TOKEN = '@TOKEN@';
    const post = async (path, body) => {
      const response = await fetch(BASE + path, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Dravolint-Token': TOKEN },
        body,
      });
      const text = await response.text();
      if (response.ok) return JSON.parse(text);
      throw text;
    };
    // A large result in parts comes one part a line (X-Dravolint-Parts says how many), read
    // from the stream as the page asks for each: the first is parsed while the rest is still
    // on its way.
    const postParts = async (path, body, member) => {
      const response = await fetch(BASE + path, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Dravolint-Token': TOKEN, 'X-Dravolint-Parts': member },
        body,
      });
      const parts = Number(response.headers.get('X-Dravolint-Parts')) || 1;
      if (!response.ok || parts === 1) {
        const text = await response.text();
        if (!response.ok) throw text;
        return { result: JSON.parse(text), parts: 1, next: () => null };
      }
      const reader = response.body.getReader();
      const decoder = new TextDecoder();
      let rest = '';  // the text read after the last line taken
      let ended = false;
      const line = async () => {
        let from = 0;
        for (;;) {
          const end = rest.indexOf('\n', from);
          if (end >= 0) {
            const text = rest.slice(0, end);
            rest = rest.slice(end + 1);
            return text;
          }
          if (ended) {
            const text = rest;
            rest = '';
            return text;
          }
          from = rest.length;
          const chunk = await reader.read();
          if (chunk.done) {
            ended = true;
            rest += decoder.decode();
          } else {
            rest += decoder.decode(chunk.value, { stream: true });
          }
        }
      };
      const result = JSON.parse(await line());
      let taken = 1;
      const next = async () => {
        if (taken >= parts) return null;
        taken += 1;
        return JSON.parse(await line());
      };
      return { result, parts, next };
    };
    let opened = null;
    const connect = () => {
      if (opened) return opened;
      opened = new Promise((resolve) => {
        const source = new EventSource(BASE + '/events?token=' + TOKEN);
        source.addEventListener('open', () => resolve(), { once: true });
        source.addEventListener('message', (message) => {
          let data;
          try { data = JSON.parse(message.data); } catch (e) { return; }
          deliver(data.event, data.payload);
        });
      });
      return opened;
    };
    return {
      invoke: (command, argsText) => post('/invoke/' + encodeURIComponent(command), argsText),
      invokeParts: (command, argsText, member) => postParts('/invoke/' + encodeURIComponent(command), argsText, member),
      dialog: (kind, optionsText) => post('/dialog/' + kind, optionsText),
      connect,
    };
  })JS";
  // Replaces only the first occurrence of a key. Each placeholder appears once in the transport
  // text, and a key that is not found leaves the text unchanged.
  auto replace = [&](std::string_view key, std::string_view value) {
    const std::size_t at = transport.find(key);
    if (at != std::string::npos) transport.replace(at, key.size(), value);
  };
  replace("@BASE@", base_url);  // our own address and hex token: no quote can occur in either
  replace("@TOKEN@", token);
  // The result is served at /.bridge/bridge.js, which the pre-routing check only answers when the
  // token is present, so the token is never handed to a request that lacks it.
  return shell::page_bridge_script(transport);
}

}  // namespace dravolint::e2e

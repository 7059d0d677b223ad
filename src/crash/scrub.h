// crash/scrub.h: taking what could name a person, a folder or a key out of a crash text.
//
// A crash report must carry what broke, never whose drawings were open. Before a text goes
// into a crash record, key-like tokens become "<secret>", drive, network and absolute slash
// paths and the home folder become "<path>", e-mail addresses "<email>", and the login and
// real name of the user "<user>"; the result is cut to 500 characters.
//   scrub_crash_text("open /home/ann/My Jobs/A-101.dwg")  ->  "open <path>"
//   scrub_crash_text("src/journal/apply.cpp:42")           ->  unchanged (a source location)
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace dravolint::crash {

// Who runs the program: the words that would name them in a text.
struct UserIdentity {
  std::string home;                // the home folder, e.g. "/home/ann"
  std::vector<std::string> names;  // the login and the real name with its words
};

// The identity of this process's user (HOME, the password entry's login and real name),
// read once and kept.
const UserIdentity& current_user_identity();

// `text` scrubbed for this process's user: at most 500 code points, never longer.
// Thread-safe; the patterns are compiled on first use and shared.
std::string scrub_crash_text(std::string_view text);

// The same for a given identity (tests name a user of their own).
std::string scrub_crash_text(std::string_view text, const UserIdentity& user);

}  // namespace dravolint::crash

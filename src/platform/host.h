// platform/host.h: what the program asks of the machine it runs on, the user it runs for
// and its own process.
//   const std::string os = "linux " + platform::machine_name();
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace dravolint::platform {

// The processor the kernel names ("x86_64", "aarch64"), or "unknown" when it cannot say.
std::string machine_name();

// The user database's entry for the user this process runs as. Fields the entry lacks are
// empty; the real name is the first comma-separated field of the GECOS text.
struct UserAccount {
  std::string login;
  std::string real_name;
  std::string home;
};
std::optional<UserAccount> current_user_account();

// This process's id.
std::uint64_t process_id();

// Fills `out` from the kernel's random generator, waiting (at start-up only) until it is
// seeded: never fewer bytes, never predictable ones.
void random_bytes(std::span<unsigned char> out);

// True when `path` is a regular file (links followed) that this user may run.
bool is_executable_file(const std::string& path);

}  // namespace dravolint::platform

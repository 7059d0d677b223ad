/*
 * Answers questions about the machine, the current user and this process through POSIX and Linux
 * calls. Each is a standalone function with no shared state.
 */
#include "platform/host.h"

#include <pwd.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/fs.h"

namespace dravolint::platform {

std::string machine_name() {
  utsname name{};
  return ::uname(&name) == 0 ? std::string(name.machine) : std::string("unknown");
}

std::optional<UserAccount> current_user_account() {
  std::array<char, 16384> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  // The fixed 16 KiB buffer holds the entry's strings; an entry that needs more makes getpwuid_r
  // fail, and the result is nullopt.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return std::nullopt;
  }
  UserAccount account;
  if (found->pw_name != nullptr) account.login = found->pw_name;
  if (found->pw_gecos != nullptr) {
    const std::string gecos = found->pw_gecos;
    // For GECOS "Full Name,Room 4,," the real name is "Full Name"; with no comma, find returns
    // npos and substr keeps all of it.
    account.real_name = gecos.substr(0, gecos.find(','));
  }
  if (found->pw_dir != nullptr) account.home = found->pw_dir;
  return account;
}

std::uint64_t process_id() {
  return static_cast<std::uint64_t>(::getpid());
}

void random_bytes(std::span<unsigned char> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
}

bool is_executable_file(const std::string& path) {
  return is_file(path) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace dravolint::platform

// support/without_root.h: running a piece of a test as a user whom permissions stop. Root
// lists and reads every folder, so a folder "that cannot be read" needs another user: the
// child drops to nobody (65534) first when it runs as root.
#pragma once
#include <grp.h>
#include <unistd.h>

#include <functional>

#include "support/child_run.h"

namespace dravolint::testing {

// Runs `work` in a child process without root's rights; its exit code (0..255), or -1 when
// the child could not drop them or did not end normally. Whatever the child reaches must be
// open to others (a TempDir is not: give it 0755 first).
inline int run_without_root(const std::function<int()>& work) {
  return run_in_child([&] {
           if (::geteuid() == 0 &&
               (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0)) {
             return 255;
           }
           return work();
         })
      .exit_code;
}

}  // namespace dravolint::testing

// shell/main.cpp: the desktop program's entry.
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/startup.h"

int main(int argc, char** argv) {
  dravolint::shell::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--self-test=", 12) == 0 && arg[12] != '\0') {
      options.self_test_dir = arg + 12;
    } else {
      std::fprintf(stderr, "usage: %s [--self-test=FOLDER]\n", argv[0]);
      return 2;
    }
  }
  return dravolint::shell::run(options, argv[0]);
}

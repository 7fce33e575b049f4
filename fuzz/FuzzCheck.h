// The one way a fuzz target reports a fault: print what was expected and what
// was found, then abort, so that libFuzzer saves the input that led there.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition, message)                                                     \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", __FILE__, __LINE__, #condition, \
                   std::string(message).c_str());                                          \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

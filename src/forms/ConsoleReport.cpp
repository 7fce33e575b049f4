/*
 * Turns an exception into one text block and writes it to standard output. WriteConsoleReport
 * collects the kind, offset and what() text and has ConsoleReportText join them before any writing
 * starts. Both lookups recognise the program's own Exception by dynamic_cast and have a fallback
 * for other errors.
 */
#include "ConsoleReport.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <typeinfo>

#include "Exceptions.h"

namespace cadastro {

std::string ConsoleReportText(const std::string& kind, const std::string& module, uint32_t address,
                              const std::string& message) {
  // Room for eight hex digits and the terminating null.
  char where[9];
  std::snprintf(where, sizeof where, "%08X", static_cast<unsigned>(address));
  std::string text = "Exception " + kind + " in module " + module + " at " + where + ".\n" + message;
  if (!message.empty() && message.back() != '.') text += '.';
  return text + "\r\n";
}

std::string ErrorKindName(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) return own->ClassName();
  int status = 0;
  // The demangled name is allocated with malloc, so it is copied into kind and then freed; on
  // failure the raw type name serves.
  char* name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
  std::string kind = status == 0 && name ? name : typeid(error).name();
  std::free(name);
  return kind;
}

uint32_t ErrorCodeOffset(const std::exception& error, const void* fallback) {
  const void* address = fallback;
  if (const auto* own = dynamic_cast<const Exception*>(&error))
    if (own->Address()) address = own->Address();
  Dl_info info{};
  if (address && dladdr(address, &info) && info.dli_fbase)
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) -
                                 reinterpret_cast<uintptr_t>(info.dli_fbase));
  // With no module found, the address itself is cut to its low 32 bits; null gives 0.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

// If this were inlined, __builtin_return_address(0) would give the return address of the caller's
// frame, not a place inside the caller.
__attribute__((noinline)) void WriteConsoleReport(const std::exception& error,
                                                  const std::string& module) {
  const std::string text = ConsoleReportText(ErrorKindName(error), module,
                                             ErrorCodeOffset(error, __builtin_return_address(0)),
                                             error.what());
  std::cout.flush();
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace cadastro

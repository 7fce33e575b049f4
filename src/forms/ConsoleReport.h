// The console error report: how an error that escapes start-up or shutdown
// reaches the user. It goes to standard output, then the program ends with
// exit status 1.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace cadastro {

// "Exception <kind> in module <module> at <address>." LF <message> CR LF,
// with a full stop appended to the message when it is not empty and does not
// already end in one. The address is printed as eight upper-case hex digits.
std::string ConsoleReportText(const std::string& kind, const std::string& module, uint32_t address,
                              const std::string& message);

// The name of the error's kind: the class name of the program's exceptions,
// the C++ type name of any other.
std::string ErrorKindName(const std::exception& error);

// Where the error arose, as an offset from the executable's load address, so
// that the number can be looked up in the program's symbols. Errors that carry
// no address of their own are placed at `fallback` (the place that caught them).
uint32_t ErrorCodeOffset(const std::exception& error, const void* fallback);

// Writes the report for `error` to standard output: first whatever output is
// still pending, then the report, flushed. `module` is the executable's file
// name without its folder.
void WriteConsoleReport(const std::exception& error, const std::string& module);

}  // namespace cadastro

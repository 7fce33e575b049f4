/*
 * Sorts the command line in one pass and settles the request only after the last argument. Fault
 * messages stay in English here, because the language is chosen later, when the usage is written.
 */
#include "ProgramArguments.h"

#include "Translate.h"

namespace cadastro {
namespace {

constexpr const char kServerOption[] = "--server";
constexpr const char* kServerNeedsItsValue =
    TrLater("--server needs the server's connection string, for example --server service=escritorio");
constexpr const char* kUnknownArgument = TrLater("%1 is not an option of cadastro");

}  // namespace

ProgramArguments ReadProgramArguments(int argc, char** argv) {
  ProgramArguments arguments;
  bool help = false;
  // Keeps the first fault: for "--foo --bar" the report names --foo, and the later call returns at
  // once.
  const auto wrong = [&arguments](const char* fault, const std::string& argument) {
    if (arguments.fault) return;
    arguments.fault = fault;
    arguments.faultyArgument = argument;
  };
  const std::string serverWithValue = std::string(kServerOption) + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == kDesktopEntryArgument) {
      arguments.fromDesktopEntry = true;
    } else if (argument == kServerOption || argument.rfind(serverWithValue, 0) == 0) {
      // The separate form takes the next argument whatever it is, and ++i keeps the loop from
      // reading it again: "--server --help" makes "--help" the value.
      std::string value;
      if (argument != kServerOption)
        value = argument.substr(serverWithValue.size());
      else if (i + 1 < argc)
        value = argv[++i];
      // Empty covers "--server" as the last argument, "--server=" and an empty next argument. A
      // repeated --server replaces the earlier value.
      if (value.empty())
        wrong(kServerNeedsItsValue, kServerOption);
      else
        arguments.server = value;
    } else {
      wrong(kUnknownArgument, argument);
    }
  }
  if (arguments.fault)
    arguments.request = ProgramArguments::Request::WrongUsage;
  else if (help)
    arguments.request = ProgramArguments::Request::ShowUsage;
  return arguments;
}

}  // namespace cadastro

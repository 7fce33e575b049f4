/*
 * Builds the usage text and picks its stream and exit status from the request that the argument
 * reader settled. The language must be chosen before the first Tr() call, so AnswerWithUsage does
 * that first and then calls WriteUsage, which writes to whichever stream it is given.
 */
#include "ProgramUsage.h"

#include <algorithm>
#include <string>

#include "MessageLanguage.h"
#include "Translate.h"

namespace cadastro {
namespace {

constexpr const char kName[] = "cadastro";
constexpr int kExitDone = 0;
constexpr int kExitUsage = 2;
// Where an option's description starts, as in cadastro-tool's help.
constexpr size_t kDescriptionColumn = 30;

// An option's line: its name (ASCII) and its description, lined up.
std::string OptionLine(const std::string& name, const char* description) {
  std::string line = "  " + name;
  // Pads to column 30 but keeps at least one space: "  -h,--help" is 11 characters and gets 19
  // spaces, while a 30-character line grows to 31. The size counts bytes, hence the ASCII names.
  line.resize(std::max(line.size() + 1, kDescriptionColumn), ' ');
  return line + description + "\n";
}

}  // namespace

void WriteUsage(std::ostream& out) {
  out << Tr("Keeps the register of clients in one window, \"Cadastro de Clientes\": the\n"
            "clients of cadastro.xml in the folder it is started from, or of the register\n"
            "on a PostgreSQL server. The window saves the changes to cadastro.xml when it\n"
            "is closed; on a server, each change at once.")
      << "\n"
      << Tr("Usage: cadastro [OPTIONS]") << "\n\n"
      << Tr("Options") << ":\n"
      << OptionLine("-h,--help", Tr("Print this help message and exit"))
      << OptionLine("--server CONNINFO",
                    Tr("Work on the register on this PostgreSQL server (a libpq connection string, "
                       "such as service=escritorio; passwords from ~/.pgpass or the service file)"))
      << OptionLine(kDesktopEntryArgument,
                    Tr("Given by the desktop entry: an error at the start or the end is shown in a "
                       "message box too, as no terminal shows it"))
      << "\n"
      << Tr("Exit status:\n"
            "  0  the window was closed normally\n"
            "  1  an error ended the program as it started or ended; the report on\n"
            "     standard output says why\n"
            "  2  wrong usage (an unknown option or argument, --server without its\n"
            "     connection string)")
      << "\n";
}

// Only WrongUsage is told apart; any other request, OpenWindow included, would get the usage and
// 0, so the caller must sort that one out first.
int AnswerWithUsage(const ProgramArguments& arguments, std::ostream& out, std::ostream& err) {
  UseTheLocalesLanguage();
  if (arguments.request == ProgramArguments::Request::WrongUsage) {
    // The fault is non-null here, since the reader sets WrongUsage only when it recorded one. It
    // is translated before %1 is filled in, so the catalogue is searched for the fixed message and
    // not for the user's text.
    err << kName << ": " << Format(Tr(arguments.fault), arguments.faultyArgument) << "\n\n";
    WriteUsage(err);
    return kExitUsage;
  }
  WriteUsage(out);
  return kExitDone;
}

}  // namespace cadastro

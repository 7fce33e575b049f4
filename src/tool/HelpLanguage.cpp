#include "HelpLanguage.h"

#include <string>

#include "Translate.h"

namespace cadastro {
namespace {

// The library's own names, as it writes them in English.
constexpr const char kOptionsGroup[] = "Options";
constexpr const char kCommandsGroup[] = "Subcommands";
constexpr const char kHelpLine[] = "Print this help message and exit";

void TranslateCommand(CLI::App& command) {
  for (CLI::Option* option : command.get_options())
    if (option->get_group() == kOptionsGroup) option->group(Tr("Options"));
  if (CLI::Option* help = command.get_help_ptr(); help && help->get_description() == kHelpLine)
    help->description(Tr("Print this help message and exit"));
  for (CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; })) {
    if (sub->get_group() == kCommandsGroup) sub->group(Tr("Subcommands"));
    TranslateCommand(*sub);
  }
}

}  // namespace

void TranslateHelp(CLI::App& app) {
  // Every command shares the program's formatter. The words in capitals are
  // the usage line's (and the options' FILE, COLUMN, NAME).
  const std::shared_ptr<CLI::FormatterBase> formatter = app.get_formatter();
  formatter->label("Usage", Tr("Usage"));
  formatter->label("OPTIONS", Tr("OPTIONS"));
  formatter->label("SUBCOMMAND", Tr("SUBCOMMAND"));
  formatter->label("Positionals", Tr("Positionals"));
  formatter->label("REQUIRED", Tr("REQUIRED"));
  formatter->label("FILE", Tr("FILE"));
  formatter->label("COLUMN", Tr("COLUMN"));
  TranslateCommand(app);
}

}  // namespace cadastro

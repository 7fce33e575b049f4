#include "HelpLanguage.h"

#include <memory>
#include <sstream>
#include <string>

#include "FieldText.h"
#include "Translate.h"

namespace cadastro {
namespace {

// The library's own names, as it writes them in English.
constexpr const char kOptionsGroup[] = "Options";
constexpr const char kCommandsGroup[] = "Subcommands";
constexpr const char kHelpLine[] = "Print this help message and exit";

// The library lines up an option's description by counting bytes; a name
// with accented letters ("CABEÇALHO=COLUNA") would put its description a
// column short. This one counts characters, and writes an all-ASCII name
// exactly as the library does. It also shows an argument's name (FILE,
// NAME) by its label, as the library shows a value's.
class CharacterFormatter : public CLI::Formatter {
 public:
  std::string make_option_name(const CLI::Option* option, bool isPositional) const override {
    return isPositional ? get_label(option->get_name(true, false)) : CLI::Formatter::make_option_name(option, false);
  }

  std::string make_option(const CLI::Option* option, bool isPositional) const override {
    const std::string name = make_option_name(option, isPositional) + make_option_opts(option);
    const size_t beyondOnePerCharacter = name.size() - CharacterCount(name);
    std::stringstream out;
    CLI::detail::format_help(out, name, make_option_desc(option), get_column_width() + beyondOnePerCharacter);
    return out.str();
  }
};

void TranslateCommand(CLI::App& command, const std::shared_ptr<CLI::FormatterBase>& formatter) {
  command.formatter(formatter);
  for (CLI::Option* option : command.get_options())
    if (option->get_group() == kOptionsGroup) option->group(Tr("Options"));
  if (CLI::Option* help = command.get_help_ptr(); help && help->get_description() == kHelpLine)
    help->description(Tr("Print this help message and exit"));
  for (CLI::App* sub : command.get_subcommands([](CLI::App*) { return true; })) {
    if (sub->get_group() == kCommandsGroup) sub->group(Tr("Subcommands"));
    TranslateCommand(*sub, formatter);
  }
}

}  // namespace

const std::vector<const char*>& ValueNames() {
  static const std::vector<const char*> names = {TrLater("FILE"), TrLater("COLUMN"), TrLater("CHAR"),
                                                 TrLater("NAME"), TrLater("HEADER=COLUMN"), TrLater("ROLE")};
  return names;
}

void TranslateHelp(CLI::App& app) {
  // One formatter for every command. The words in capitals are the usage
  // line's, and the options' value names.
  const auto formatter = std::make_shared<CharacterFormatter>();
  formatter->column_width(app.get_formatter()->get_column_width());
  formatter->label("Usage", Tr("Usage"));
  formatter->label("OPTIONS", Tr("OPTIONS"));
  formatter->label("SUBCOMMAND", Tr("SUBCOMMAND"));
  formatter->label("Positionals", Tr("Positionals"));
  formatter->label("REQUIRED", Tr("REQUIRED"));
  for (const char* name : ValueNames()) formatter->label(name, Tr(name));
  TranslateCommand(app, formatter);
}

}  // namespace cadastro

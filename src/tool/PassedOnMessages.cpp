#include "PassedOnMessages.h"

#include <optional>
#include <vector>

#include "HelpLanguage.h"
#include "Translate.h"

namespace cadastro {
namespace {

// The values of `text` at the places %1, %2, ... of `form` (which holds
// them in that order), or nothing when the text is not of that form. The
// text between two places is looked for from the end, so that a file name
// holding ": " stays whole before the reason the system gives after it.
std::optional<std::vector<std::string>> ValuesOf(const std::string& form, const std::string& text) {
  // The form's literal pieces around its places.
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < form.size(); ++i) {
    if (form[i] == '%' && i + 1 < form.size() && form[i + 1] >= '1' && form[i + 1] <= '9') {
      pieces.emplace_back();
      ++i;
    } else {
      pieces.back() += form[i];
    }
  }
  const std::string& head = pieces.front();
  const std::string& tail = pieces.back();
  if (pieces.size() == 1) return text == form ? std::optional(std::vector<std::string>()) : std::nullopt;
  if (text.size() < head.size() + tail.size() || text.compare(0, head.size(), head) != 0 ||
      text.compare(text.size() - tail.size(), tail.size(), tail) != 0)
    return std::nullopt;
  std::vector<std::string> values(pieces.size() - 1);
  size_t end = text.size() - tail.size();
  for (size_t piece = pieces.size() - 2; piece > 0; --piece) {
    const std::string& between = pieces[piece];
    if (end < head.size() + between.size()) return std::nullopt;
    const size_t at = text.rfind(between, end - between.size());
    if (at == std::string::npos || at < head.size()) return std::nullopt;
    values[piece] = text.substr(at + between.size(), end - at - between.size());
    end = at;
  }
  values[0] = text.substr(head.size(), end - head.size());
  return values;
}

// `english` in the first of `forms` it has, the more particular forms coming
// first; its values are passed through `inner` first (the reasons a message
// gives), when there are such.
std::string PassedOn(const std::vector<const char*>& forms, const std::string& english,
                     const std::vector<const char*>& inner = {}) {
  for (const char* form : forms) {
    if (std::optional<std::vector<std::string>> values = ValuesOf(form, english)) {
      // Only a message that its form gives back exactly is translated.
      if (FormatValues(form, *values) != english) continue;
      for (std::string& value : *values) value = PassedOn(inner, value);
      return FormatValues(Tr(form), *values);
    }
  }
  return english;
}

}  // namespace

std::string PassedOnDataMessage(const std::string& english) {
  static const std::vector<const char*> forms = {
      TrLater("Cannot open file %1"),
      TrLater("Cannot read file %1: %2"),
      TrLater("Cannot create file in the state folder for %1"),
      TrLater("Cannot create file %1. This session's register is saved in %2"),
      TrLater("Cannot create file %1"),
      TrLater("Cannot write file %1: %2. This session's register is saved in %3"),
      TrLater("Cannot write file %1: %2"),
      TrLater("Invalid data packet: %1"),
      TrLater("Error loading libdsengine.so"),
      TrLater("%1 was changed by another program and is no longer the register read at the start "
              "(%2). It is left as it is; this session's register is saved in %3"),
  };
  // Why a register saved meanwhile is no register to merge with, and why a
  // register may be neither read nor saved.
  static const std::vector<const char*> reasons = {
      TrLater("it is a folder now"),
      TrLater("it cannot be read: %1"),
      TrLater("it is empty now"),
      // Why the lock or a journal refuses the reading or the save.
      TrLater("it is locked by another program (the lock on the current folder)"),
      TrLater("it is locked by another program (the lock on %1)"),
      TrLater("it is locked by another program (the lock file %1)"),
      TrLater("the lock file %1 cannot be opened (%2)"),
      TrLater("the lock file %1 is not a regular file"),
      TrLater("%1 belongs to user %2, not to this user; it is the journal of a save of %3 by that user that was "
              "cut short, and only `cadastro-tool check` run by that user puts it back"),
      TrLater("%1 is a folder, not a journal of a save; remove it"),
      TrLater("%1 is a FIFO, not a journal of a save; remove it"),
      TrLater("%1 is a symbolic link, not a journal of a save; remove it"),
      TrLater("%1 is a socket, not a journal of a save; remove it"),
      TrLater("%1 is a device, not a journal of a save; remove it"),
      TrLater("a save in place needs a writable state folder for its journal, and %1 cannot be written (%2)"),
      TrLater("a save in place needs a writable state folder for its journal, and there is no home folder to "
              "hold one"),
  };
  return PassedOn(forms, english, reasons);
}

std::string PassedOnUsageMessage(const std::string& english) {
  static const std::vector<const char*> forms = {
      TrLater("A subcommand is required"),
      TrLater("%1: 1 required %2 missing"),
      TrLater("%1: Value %2 not in range %3 to %4"),
      TrLater("%1: %2 not in %3"),
      TrLater("The following argument was not expected: %1"),
      TrLater("The following arguments were not expected: %1"),
      TrLater("%1 is required"),
  };
  // The argument or value named, as the help names it.
  return PassedOn(forms, english, ValueNames());
}

}  // namespace cadastro

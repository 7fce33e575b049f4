/*
 * Drives a table with a line of words split at blanks. RunScript hands each word to RunWord, which
 * calls the matching table method; an Exception becomes a note and the next word still runs, on
 * whatever state the failure left. A word it does not know throws std::invalid_argument, which is
 * not caught here and ends the script.
 */
#include "Script.h"

#include <sstream>
#include <stdexcept>

#include "Exceptions.h"
#include "Field.h"

namespace cadastro::test {
namespace {

// A word cannot hold a blank, so an underscore stands for one: Ana_Souza becomes "Ana Souza".
std::string Blanks(std::string text) {
  for (char& c : text)
    if (c == '_') c = ' ';
  return text;
}

void RunWord(TClientDataSet& ds, const std::string& word) {
  const size_t colon = word.find(':');
  const std::string name = word.substr(0, colon);
  const std::string arg = colon == std::string::npos ? std::string() : word.substr(colon + 1);
  if (name == "First") ds.First();
  else if (name == "Prior") ds.Prior();
  else if (name == "Next") ds.Next();
  else if (name == "Last") ds.Last();
  else if (name == "MoveBy") ds.MoveBy(std::stoi(arg));
  else if (name == "RecNo") ds.SetRecNo(std::stoi(arg));
  else if (name == "Insert") ds.Insert();
  else if (name == "Append") ds.Append();
  else if (name == "Edit") ds.Edit();
  else if (name == "Post") ds.Post();
  else if (name == "Cancel") ds.Cancel();
  else if (name == "Delete") ds.Delete();
  else if (name == "Refresh") ds.Refresh();
  else if (name == "Check") ds.CheckBrowseMode();
  else if (name == "Set") {
    const size_t eq = arg.find('=');
    ds.FieldByName(arg.substr(0, eq))->SetAsString(Blanks(arg.substr(eq + 1)));
  } else if (name == "Search") {
    ds.SetFilterOptions(foCaseInsensitive);
    ds.SetFilter(SearchFilter(Blanks(arg)));
    ds.SetFiltered(true);
  } else if (name == "Order") {
    ds.SetIndexFieldNames(arg);
  } else {
    throw std::invalid_argument("unknown script word " + word);
  }
}

}  // namespace

std::string RunScript(TClientDataSet& ds, const std::string& script) {
  std::istringstream in(script);
  std::string word;
  std::string notes;
  while (in >> word) {
    try {
      RunWord(ds, word);
    } catch (const Exception& e) {
      notes += "!" + e.Message() + " ";
    }
  }
  return notes;
}

// Quotes are doubled so that they stay inside the filter's text: D'Avila gives Nome
// like'D''Avila%', which matches names that begin with it.
std::string SearchFilter(const std::string& searchText) {
  std::string quoted;
  for (char c : searchText) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return "Nome like'" + quoted + "%'";
}

}  // namespace cadastro::test

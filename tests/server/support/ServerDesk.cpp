/*
 * Renders a table's rows and change log, or the server's answer to a statement, as one string that
 * a test can compare in a single expectation.
 */
#include "ServerDesk.h"

#include "ServerErrors.h"

namespace cadastro::test {

std::string Clients(const EngineTable& table) {
  std::string text;
  for (size_t i = 0; i < table.ViewCount(); ++i) {
    const ds_row row = table.ViewRow(i);
    if (!text.empty()) text += "; ";
    for (int c = 0; c < table.ColumnCount(); ++c) {
      if (c) text += "|";
      text += table.Value(row, c).value_or("-");
    }
  }
  return text;
}

std::string ClientsOnServer(const std::string& conninfo) {
  // A fresh connection and load, so the text shows what the server holds and not the caller's own
  // copy.
  const Desk desk(conninfo);
  return Clients(desk.table);
}

std::string Refusal(ServerConnection& connection, const std::string& sql) {
  try {
    // Only EServerError becomes text; an exception of another type goes on to the caller.
    connection.Exec(sql.c_str());
    return "";
  } catch (const EServerError& e) {
    return e.what();
  }
}

std::string Log(const EngineTable& table) {
  std::string text;
  for (size_t i = 0; i < table.LogCount(); ++i) {
    const ds_log_entry e = table.LogEntry(i);
    if (!text.empty()) text += " ";
    if (e.kind == DS_LOG_INSERT) text += "+" + std::to_string(e.row);
    // The new row comes first: row 3 replacing row 1 gives "~3<1".
    if (e.kind == DS_LOG_MODIFY) text += "~" + std::to_string(e.row) + "<" + std::to_string(e.replaced);
    if (e.kind == DS_LOG_DELETE) text += "x" + std::to_string(e.row);
  }
  return text;
}

}  // namespace cadastro::test

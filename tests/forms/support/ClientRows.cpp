/*
 * Builds client data for widget tests and reads back what a table has logged. Rows go in through a
 * temporary TClientDataSet and come out as packet bytes. For reading, a table's Data() is loaded
 * into a separate EngineTable, whose API gives access to the change log.
 */
#include "ClientRows.h"

#include "EngineLibrary.h"
#include "Field.h"

namespace cadastro::test {

void DefineClientColumns(TClientDataSet& table) {
  for (const char* name : {"Nome", "Emdereco", "Cidade"})
    table.FieldDefs().Add(TFieldDef{name, TFieldType::ftString, 20, faUnNamed});
}

std::vector<uint8_t> ClientPacket(const std::vector<ClientRow>& rows) {
  TClientDataSet builder(nullptr);
  builder.SetName("PacketBuilder");
  DefineClientColumns(builder);
  builder.Open();
  for (const ClientRow& row : rows) {
    builder.Append();
    // Values are matched to fields by position, so the order in DefineClientColumns must stay that
    // of ClientRow.
    for (size_t i = 0; i < row.size(); ++i) builder.Fields()[i]->SetAsString(row[i]);
    builder.Post();
  }
  return builder.Data();
}

size_t LoggedChanges(const TClientDataSet& table) {
  EngineTable stored(EngineLibrary::Load());
  stored.Load(table.Data());
  return stored.Api().ds_log_count(stored.Handle());
}

std::string RowValues(const EngineTable& table, ds_row row) {
  std::string out;
  for (int column = 0; column < table.ColumnCount(); ++column) {
    if (column) out += '|';
    const std::optional<std::string> value = table.Value(row, column);
    out += value ? *value : "<null>";
  }
  return out;
}

std::string DescribeChanges(const TClientDataSet& table, size_t from) {
  EngineTable stored(EngineLibrary::Load());
  stored.Load(table.Data());
  const EngineApi& api = stored.Api();
  std::string out;
  // Entries before `from` are skipped; when `from` equals the log's count, the result is an empty
  // string.
  for (size_t i = from; i < api.ds_log_count(stored.Handle()); ++i) {
    ds_log_entry entry{};
    if (api.ds_get_log(stored.Handle(), i, &entry) != DS_OK) return out + "<unreadable log>";
    if (!out.empty()) out += "; ";
    switch (entry.kind) {
      case DS_LOG_INSERT: out += "+" + RowValues(stored, entry.row); break;
      // A modification names two stored rows, the replaced one and its successor: Ana|a|b changed
      // to Eva|a|b gives ~Ana|a|b>Eva|a|b.
      case DS_LOG_MODIFY:
        out += "~" + RowValues(stored, entry.replaced) + ">" + RowValues(stored, entry.row);
        break;
      case DS_LOG_DELETE: out += "-" + RowValues(stored, entry.row); break;
      default: out += "?"; break;
    }
  }
  return out;
}

}  // namespace cadastro::test

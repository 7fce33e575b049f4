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

}  // namespace cadastro::test

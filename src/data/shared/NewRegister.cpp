/*
 * Keeps the column list in one static vector, built on first use, and defines a table's columns
 * from it in the same order.
 */
#include "NewRegister.h"

namespace cadastro {

const std::vector<RegisterColumnDefinition>& NewRegisterColumns() {
  static const std::vector<RegisterColumnDefinition> columns = {
      {"Nome", 20, DS_ATTR_UNNAMED}, {"Emdereco", 20, DS_ATTR_UNNAMED}, {"Cidade", 20, DS_ATTR_UNNAMED}};
  return columns;
}

void DefineNewRegister(EngineTable& table) {
  for (const RegisterColumnDefinition& column : NewRegisterColumns())
    table.DefineColumn(column.name, column.width, column.attributes);
}

}  // namespace cadastro

// Client rows for the widget tests: the three text columns of the register,
// packets made from a list of rows, and what the table's change log holds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ClientDataSet.h"
#include "EngineTable.h"

namespace cadastro::test {

using ClientRow = std::array<std::string, 3>;  // Nome, Emdereco, Cidade

// Nome, Emdereco and Cidade, text of width 20, as the register defines them.
void DefineClientColumns(TClientDataSet& table);
// A binary packet whose rows were posted one by one in the given order.
std::vector<uint8_t> ClientPacket(const std::vector<ClientRow>& rows);
// Number of entries in the change log of the table's current data.
size_t LoggedChanges(const TClientDataSet& table);
// "Nome|Emdereco|Cidade" of a stored row, "<null>" for a null column.
std::string RowValues(const EngineTable& table, ds_row row);
// The change log entries of `table` from entry `from` on, as one string:
// "+a|b|c" a posted new row, "~a|b|c>d|e|f" a posted modification (earlier
// and new version), "-a|b|c" a deletion; entries joined by "; ", a null
// column shown as "<null>".
std::string DescribeChanges(const TClientDataSet& table, size_t from);

}  // namespace cadastro::test

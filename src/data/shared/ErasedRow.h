// ErasedRow: how the register carries a client's erasure. An erased version
// is a stored row that is hidden (deleted or replaced) and holds no value at
// all: every cell null. The rows stay in their places and the change log
// keeps its entries, so a register with erasures is read by every program
// that reads a register, and the other clients' history is untouched. A
// hidden row that never held any text looks the same; it had nothing to
// erase.
#pragma once

#include <vector>

#include "EngineLibrary.h"
#include "EngineTable.h"

namespace cadastro {

// Whether `row` of `table` is an erased version. False for a row the table
// does not hold.
bool IsErasedRow(const EngineApi& api, const ds_table* table, ds_row row);

// Whether `row` of `table` is a client's current version (neither deleted
// nor replaced), shown or filtered out.
bool IsCurrentVersion(const EngineTable& table, ds_row row);

// Erases a client whose stored versions are `versions` and whose newest
// version is `newest`: the newest is deleted first (a logged deletion) when
// it is still current, then every version is blanked.
// THROWS EDBClient when the table refuses either.
void EraseClientVersions(EngineTable& table, ds_row newest, const std::vector<ds_row>& versions);

}  // namespace cadastro

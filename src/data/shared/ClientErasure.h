// ClientErasure: a client erased in a session's table, as every program
// that erases does it (cadastro-tool's erase of a data file, the desk's own
// copies of a register whose client was erased on its server): the rows
// end as ErasedRow describes them.
#pragma once

#include <vector>

#include "EngineTable.h"

namespace cadastro {

// Whether `row` of `table` is a client's current version (neither deleted
// nor replaced), shown or filtered out.
bool IsCurrentVersion(const EngineTable& table, ds_row row);

// Erases a client whose stored versions are `versions` and whose newest
// version is `newest`: the newest is deleted first (a logged deletion) when
// it is still current, then every version is blanked.
// THROWS EDBClient when the table refuses either.
void EraseClientVersions(EngineTable& table, ds_row newest, const std::vector<ds_row>& versions);

}  // namespace cadastro

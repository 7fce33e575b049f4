// ErasedRow: how the register carries a client's erasure. An erased version
// is a stored row that is hidden (deleted or replaced) and holds no value at
// all: every cell null. The rows stay in their places and the change log
// keeps its entries, so a register with erasures is read by every program
// that reads a register, and the other clients' history is untouched. A
// hidden row that never held any text looks the same; it had nothing to
// erase.
#pragma once

#include "EngineLibrary.h"

namespace cadastro {

// Whether `row` of `table` is an erased version. False for a row the table
// does not hold.
bool IsErasedRow(const EngineApi& api, const ds_table* table, ds_row row);

}  // namespace cadastro

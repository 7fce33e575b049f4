// The states of a client table.
#pragma once

namespace cadastro {

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

}  // namespace cadastro

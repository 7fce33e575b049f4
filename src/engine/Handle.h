// What a ds_table handle is: one engine table.
#pragma once

#include "Table.h"
#include "dsengine.h"

struct ds_table {
  ds::Table impl;
};

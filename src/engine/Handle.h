// What a ds_table handle is: one engine table and the renderings it has
// handed out, which live no longer than the handle.
#pragma once

#include "Renderings.h"
#include "Table.h"
#include "dsengine.h"

struct ds_table {
  ds::Table impl;
  ds::Renderings renderings;
};

// What a ds_table handle is: one engine table, the renderings it has handed
// out, which live no longer than the handle, and its last failure.
#pragma once

#include "LastError.h"
#include "Renderings.h"
#include "Table.h"
#include "dsengine.h"

struct ds_table {
  ds::Table impl;
  ds::Renderings renderings;
  mutable ds::LastError error;
};

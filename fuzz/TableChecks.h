// Checks that every fuzz target applies to a table the engine holds: the
// stored form of its texts, the agreement of row statuses with the change
// log, and the render/reload round trip in each packet form.
#pragma once

#include <string>

#include "dsengine.h"

namespace fuzz {

// The whole stored content (columns, parameters, rows with their status and
// values, change log) as text; two tables hold the same content exactly when
// their descriptions are equal.
std::string DescribeTable(const ds_table* table);

// Every stored text is valid UTF-8 of at most its column's width, holds no
// NUL and ends in no blank; replaying the change log gives every row's
// status; the view holds exactly the visible rows when no filter is set.
// REQUIRES: no filter in force.
void CheckStoredForm(const ds_table* table);

// Renders the table in every form, loads each packet into a new table and
// checks that it holds the same content and renders to the same bytes again.
// Leaves the table's stream form at binary.
void CheckRoundTrip(ds_table* table);

// Loads `bytes` into a new table; when the engine accepts them, runs the two
// checks above. A refusal must come with a message of its own.
void CheckLoad(const uint8_t* bytes, size_t size);

}  // namespace fuzz

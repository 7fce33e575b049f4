/*
 * Opens a table wired to a data source and a recording link, and turns what a test looks at into
 * one string. The link's overrides each add a word to a shared event list, in the order the calls
 * arrive. Taking the list joins and empties it, so a test sees just what its latest steps caused.
 */
#include "TableState.h"

#include "Field.h"

namespace cadastro::test {

OpenTable::OpenTable(const std::vector<uint8_t>& packet)
    : owner(std::make_unique<TComponent>(nullptr)),
      table(new TClientDataSet(owner.get())),
      source(new TDataSource(owner.get())),
      link(std::make_unique<RecordingLink>()) {
  table->SetName("ClientDataSet1");
  source->SetName("DataSource1");
  source->SetDataSet(table);
  link->SetDataSource(source);
  table->SetData(packet);
  table->Open();
  // Drops what the wiring and the opening announced, so a test's first Take starts at its own
  // steps.
  link->Take();
}

OpenTable::~OpenTable() noexcept(false) {
  // The link goes while the source it is attached to still exists; the owner holds both table and
  // source.
  link.reset();
  owner.reset();
}

const char* StateName(TDataSetState state) {
  switch (state) {
    case TDataSetState::dsInactive: return "inactive";
    case TDataSetState::dsBrowse: return "browse";
    case TDataSetState::dsEdit: return "edit";
    case TDataSetState::dsInsert: return "insert";
  }
  return "?";
}

std::string Cursor(const TClientDataSet& ds) {
  std::string out = StateName(ds.State());
  out += " " + std::to_string(ds.RecNo()) + "/" + std::to_string(ds.RecordCount());
  if (ds.Bof()) out += " bof";
  if (ds.Eof()) out += " eof";
  out += " |";
  const bool changing = ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
  for (int i = 0; i < ds.DisplayCount(); ++i) {
    std::string text = ds.DisplayText(i, 0);
    if (text.empty()) text = "_";
    // The "_" goes in before the brackets, so an empty current row in insert state comes out as
    // "[_*]".
    if (i == ds.DisplayIndex()) text = "[" + text + (changing ? "*" : "") + "]";
    out += " " + text;
  }
  return out;
}

std::string RecordingLink::Take() {
  std::string out;
  for (const std::string& e : events) out += (out.empty() ? "" : " ") + e;
  events.clear();
  return out;
}

void RecordingLink::ActiveChanged() { events.push_back("active"); }

void RecordingLink::DataSetChanged(TRowsChange change) {
  const char* name = change == TRowsChange::Reread     ? "Reread"
                     : change == TRowsChange::Inserted ? "Inserted"
                     : change == TRowsChange::Appended ? "Appended"
                                                       : "Centered";
  events.push_back(std::string("changed:") + name);
}

void RecordingLink::DataSetScrolled(int distance) {
  events.push_back("scrolled:" + std::to_string(distance));
}

void RecordingLink::RecordChanged(TField* field) {
  events.push_back("record:" + (field ? field->FieldName() : std::string("*")));
}

void RecordingLink::EditingChanged() { events.push_back("editing"); }

void RecordingLink::UpdateData() {
  events.push_back("update");
  // The word is already recorded when the hook runs, so it stays listed even if the hook throws.
  if (onUpdateData) onUpdateData();
}

}  // namespace cadastro::test

// The published properties of the data classes, as a window definition names
// them. Declared with the other layers' registrations (RegisterFormClasses.h);
// this layer only defines it.
#include <strings.h>

#include <string>

#include "ClassRegistry.h"
#include "ClientDataSet.h"
#include "DataSource.h"
#include "FieldDefs.h"

namespace cadastro {

void RegisterDataClasses(TClassRegistry& registry);

namespace {

// Case is ignored, so "datatype" in a definition matches "DataType".
bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

unsigned AttributeBit(const std::string& name) {
  struct Named {
    const char* name;
    TFieldAttribute bit;
  };
  static const Named kAttributes[] = {{"faHiddenCol", faHiddenCol}, {"faReadonly", faReadonly},
                                      {"faRequired", faRequired},   {"faLink", faLink},
                                      {"faUnNamed", faUnNamed},     {"faFixed", faFixed}};
  for (const Named& a : kAttributes)
    if (Same(name, a.name)) return a.bit;
  // An unknown name throws instead of giving 0, so a misspelt attribute stops the reading rather
  // than being dropped silently.
  throw EReadError("Invalid property value: unknown field attribute " + name);
}

// One item of FieldDefs: Name, DataType, Size, Attributes.
TFieldDef FieldDefFrom(const TPropertyItem& item) {
  // The entries may come in any order. One that is missing leaves its default (ftString, size 0,
  // no attributes); the name alone is required, which is checked after the loop.
  TFieldDef def;
  bool named = false;
  for (const auto& [property, value] : item.Properties) {
    if (Same(property, "Name")) {
      def.Name = value.AsString();
      // The last Name entry decides: an empty one after a filled one clears the flag again, and
      // the item is refused.
      named = !def.Name.empty();
    } else if (Same(property, "DataType")) {
      // TFieldType has no other value, so a different type is refused here rather than read as
      // text.
      if (!Same(value.AsIdentifier(), "ftString"))
        throw EReadError("Invalid property value: unsupported field type " + value.AsIdentifier());
      def.DataType = TFieldType::ftString;
    } else if (Same(property, "Size")) {
      def.Size = value.AsInteger();
      // The check runs on a Size entry that is present: 0 and negative numbers are refused.
      if (def.Size <= 0) throw EReadError("Invalid property value: field size " + std::to_string(def.Size));
    } else if (Same(property, "Attributes")) {
      // Starting from 0 makes a second Attributes entry replace the first instead of adding to it.
      def.Attributes = 0;
      // The names combine as bits: faReadonly and faRequired give 2 | 4 = 6, and a name given
      // twice changes nothing.
      for (const std::string& a : value.AsSet()) def.Attributes |= AttributeBit(a);
    } else {
      throw EReadError("Property " + property + " of a field definition does not exist");
    }
  }
  if (!named) throw EReadError("Invalid property value: a field definition without a name");
  return def;
}

// A collection that the table keeps empty here (aggregates, index
// definitions, parameters): stored as an empty item list.
void RequireEmpty(const TPropertyValue& value) {
  if (!value.AsItems().empty())
    throw EReadError("Invalid property value: items are not supported in this collection");
}

// The position of a non-visual component in the design view: stored, checked,
// and of no use while the program runs.
void DesignPosition(TClassRegistry& r, const std::string& cls) {
  for (const char* name : {"Left", "Top"})
    r.RegisterProperty(cls, name, [](TComponent&, const TPropertyValue& v) { v.AsInteger(); });
}

}  // namespace

void RegisterDataClasses(TClassRegistry& r) {
  r.RegisterClass("TDataSource", "", [](TComponent* owner) { return new TDataSource(owner); });
  // The value is another component rather than plain data, so it goes through Reference and
  // reaches the setter as a table pointer; a null pointer would unbind the source.
  r.Reference<TDataSource, TClientDataSet>("TDataSource", "DataSet",
                                           [](TDataSource& s, TClientDataSet* t) { s.SetDataSet(t); });
  r.Property<TDataSource>("TDataSource", "AutoEdit",
                          [](TDataSource& s, const TPropertyValue& v) { s.SetAutoEdit(v.AsBoolean()); });
  r.Property<TDataSource>("TDataSource", "Enabled",
                          [](TDataSource& s, const TPropertyValue& v) { s.SetEnabled(v.AsBoolean()); });
  DesignPosition(r, "TDataSource");

  const std::string cds = "TClientDataSet";
  r.RegisterClass(cds, "", [](TComponent* owner) { return new TClientDataSet(owner); });
  r.Property<TClientDataSet>(cds, "Active",
                             [](TClientDataSet& t, const TPropertyValue& v) { t.SetActive(v.AsBoolean()); });
  r.Property<TClientDataSet>(cds, "FileName",
                             [](TClientDataSet& t, const TPropertyValue& v) { t.SetFileName(v.AsString()); });
  r.Property<TClientDataSet>(cds, "FieldDefs", [](TClientDataSet& t, const TPropertyValue& v) {
    // The list is built aside and assigned whole: an item that throws leaves the table's
    // definitions as they were, and a second FieldDefs value replaces the first.
    TFieldDefs defs;
    for (const TPropertyItem& item : v.AsItems()) defs.Add(FieldDefFrom(item));
    t.FieldDefs() = defs;
  });
  // The definitions are stored with the window; that is all the flag says.
  r.Property<TClientDataSet>(cds, "StoreDefs", [](TClientDataSet&, const TPropertyValue& v) { v.AsBoolean(); });
  for (const char* collection : {"Aggregates", "IndexDefs", "Params"})
    r.Property<TClientDataSet>(cds, collection, [](TClientDataSet&, const TPropertyValue& v) { RequireEmpty(v); });
  r.Property<TClientDataSet>(cds, "Data", [](TClientDataSet& t, const TPropertyValue& v) {
    t.SetData(v.AsCountedBinary());
  });
  // SetFilter only stores the text unless the table is open and filtered, so the order of
  // properties matters. On an open table with no filter text yet, Filter followed by Filtered =
  // True hands the engine the text once; the other way round the engine is given "" first and the
  // text after it.
  r.Property<TClientDataSet>(cds, "Filter",
                             [](TClientDataSet& t, const TPropertyValue& v) { t.SetFilter(v.AsString()); });
  r.Property<TClientDataSet>(cds, "Filtered",
                             [](TClientDataSet& t, const TPropertyValue& v) { t.SetFiltered(v.AsBoolean()); });
  // A closed table only stores the names. An open one is reordered at once, and if ApplyOrder
  // throws, the setting keeps its previous value because it is assigned afterwards.
  r.Property<TClientDataSet>(cds, "IndexFieldNames", [](TClientDataSet& t, const TPropertyValue& v) {
    t.SetIndexFieldNames(v.AsString());
  });
  DesignPosition(r, cds);
}

}  // namespace cadastro

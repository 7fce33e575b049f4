// TField and TStringField: one column object of an open client table. A field
// reads and writes its column in the table's current record (the edit buffer
// while the table is in edit or insert).
#pragma once

#include <string>

namespace cadastro {

class TClientDataSet;

class TField {
 public:
  TField(TClientDataSet* dataSet, int index, std::string fieldName, int size);
  virtual ~TField() = default;
  virtual const char* ClassName() const { return "TField"; }

  TClientDataSet* DataSet() const { return dataSet_; }
  int Index() const { return index_; }  // position among the table's fields
  const std::string& FieldName() const { return fieldName_; }
  int Size() const { return size_; }    // characters
  // The label a grid shows as title: DisplayLabel if set, else the name.
  std::string DisplayName() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  const std::string& DisplayLabel() const { return displayLabel_; }
  void SetDisplayLabel(const std::string& label) { displayLabel_ = label; }
  // Width in characters for display; a text field's is its size.
  int DisplayWidth() const { return displayWidth_; }
  void SetDisplayWidth(int width) { displayWidth_ = width; }
  bool ReadOnly() const { return false; }
  bool IsDataField() const { return true; }

  // The value in the current record ("" when null).
  std::string AsString() const;
  bool IsNull() const;
  // Sets the value in the current record by the table's value rules.
  // THROWS EDatabaseError "ClientDataSet1: Dataset not in edit or insert mode"
  // outside edit/insert.
  void SetAsString(const std::string& text);

 private:
  TClientDataSet* dataSet_;
  int index_;
  std::string fieldName_;
  int size_;
  std::string displayLabel_;
  int displayWidth_;
};

class TStringField : public TField {
 public:
  using TField::TField;
  const char* ClassName() const override { return "TStringField"; }
};

}  // namespace cadastro

/*
 * Holds a column's description and passes each read or write of its value to the table by index.
 */
#include "Field.h"

#include "ClientDataSet.h"

namespace cadastro {

// displayLabel_ copies the member, not the moved-from parameter, which relies on fieldName_ being
// declared before it.
TField::TField(TClientDataSet* dataSet, int index, std::string fieldName, int size)
    : dataSet_(dataSet),
      index_(index),
      fieldName_(std::move(fieldName)),
      size_(size),
      displayLabel_(fieldName_),
      displayWidth_(size) {}

std::string TField::AsString() const { return dataSet_->FieldText(index_); }

bool TField::IsNull() const { return dataSet_->FieldIsNull(index_); }

void TField::SetAsString(const std::string& text) { dataSet_->SetFieldText(index_, text); }

}  // namespace cadastro

// TFieldDefs: the column definitions of a client table, as stored in the
// window definition and as rebuilt from the columns recorded in the data when
// the table opens.
#pragma once

#include <string>
#include <vector>

namespace cadastro {

enum class TFieldType { ftString };

// Column attributes, as the component model names them.
enum TFieldAttribute : unsigned {
  faHiddenCol = 1,
  faReadonly = 2,
  faRequired = 4,
  faLink = 8,
  faUnNamed = 16,
  faFixed = 32
};

struct TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftString;
  int Size = 0;             // characters
  unsigned Attributes = 0;  // TFieldAttribute bits
};

class TFieldDefs {
 public:
  void Clear() { items_.clear(); }
  void Add(TFieldDef def) { items_.push_back(std::move(def)); }
  int Count() const { return static_cast<int>(items_.size()); }
  const TFieldDef& operator[](int index) const { return items_.at(static_cast<size_t>(index)); }
  const std::vector<TFieldDef>& Items() const { return items_; }

 private:
  std::vector<TFieldDef> items_;
};

}  // namespace cadastro

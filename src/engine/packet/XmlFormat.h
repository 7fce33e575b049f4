// Element and attribute names of the XML packet. Every name and value here
// is part of the stored format (doc/packet-format.md).
#pragma once

#include "dsengine.h"

namespace ds {
namespace xml {

constexpr const char* kRoot = "table";
constexpr const char* kVersion = "version";
constexpr const char* kFormatVersion = "1";

constexpr const char* kColumns = "columns";
constexpr const char* kColumn = "column";
constexpr const char* kName = "name";
constexpr const char* kType = "type";
constexpr const char* kWidth = "width";
constexpr const char* kAttributes = "attributes";
constexpr const char* kTypeString = "string";

struct AttributeWord {
  const char* word;
  unsigned bit;
};
constexpr AttributeWord kAttributeWords[] = {
    {"hidden", DS_ATTR_HIDDENCOL}, {"readonly", DS_ATTR_READONLY}, {"required", DS_ATTR_REQUIRED},
    {"link", DS_ATTR_LINK},        {"unnamed", DS_ATTR_UNNAMED},   {"fixed", DS_ATTR_FIXED},
};

constexpr const char* kParams = "params";
constexpr const char* kParam = "param";
constexpr const char* kValue = "value";
constexpr const char* kBoolean = "boolean";
constexpr const char* kTrue = "true";
constexpr const char* kFalse = "false";

constexpr const char* kCount = "count";  // on <rows> and <log>: how many entries follow

constexpr const char* kRows = "rows";
constexpr const char* kRow = "row";
constexpr const char* kStatus = "status";
constexpr char kCellPrefix = 'c';  // c0, c1, ...: the cells by column position

constexpr const char* kLog = "log";
constexpr const char* kInsert = "insert";
constexpr const char* kModify = "modify";
constexpr const char* kDelete = "delete";
constexpr const char* kReplaced = "replaced";

// Any text attribute may instead be written as its name plus this suffix,
// holding the text's UTF-8 bytes in hexadecimal: the way to carry characters
// that XML 1.0 cannot hold even as references (control characters, U+FFFE, U+FFFF).
constexpr const char* kHexSuffix = "-hex";

}  // namespace xml
}  // namespace ds

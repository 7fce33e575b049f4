// The <columns> section: each column's name, type, width and attributes.
#include "XmlDocumentReader.h"

#include "PacketChecks.h"
#include "XmlFormat.h"

namespace ds {
namespace xml {

// Appends the columns in document order and stops at the first fault, leaving those already read
// in `out_`.
bool DocumentReader::read_columns(pugi::xml_node section) {
  packet::NameSet names;
  for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling()) {
    if (!child_ok(section, n, kColumn)) return false;
    // Built anew for each column, since GatherAttributes takes a filled slot for a repeated
    // attribute.
    Slot slots[] = {{kName, true}, {kType, false}, {kWidth, false}, {kAttributes, false}};
    if (!gather(n, slots) || !required(n, slots[0]) || !required(n, slots[1]) || !required(n, slots[2]))
      return false;
    Column column;
    uint64_t width = 0;
    // Read before the type and width so that the type's message can name the column.
    if (!text_of(n, slots[0], column.name)) return false;
    if (!Equal(slots[1].attribute.value(), kTypeString))
      return fail_in(n, "column " + packet::Quoted(column.name) + " has the unknown type " +
                            Shown(slots[1].attribute.value()));
    if (!number_of(n, slots[2], packet::kMinWidth, packet::kMaxWidth, width)) return false;
    // The cast can't lose anything, as number_of has just limited the width to kMaxWidth.
    column.width = static_cast<int>(width);
    if (slots[3].attribute) {
      if (Status s = ReadAttributeWords(slots[3].attribute.value(), column.attributes); !s.ok())
        return fail_in(n, s.message());
    }
    // Catches what the steps above don't, such as an empty or repeated name, and must precede the
    // move below.
    if (Status s = packet::CheckColumn(column, names); !s.ok()) return fail_in(n, s.message());
    out_.columns.push_back(std::move(column));
  }
  return true;
}

}  // namespace xml
}  // namespace ds

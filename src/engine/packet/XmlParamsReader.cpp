// The <params> section: each parameter's name, value and flag.
#include "XmlDocumentReader.h"

#include "PacketChecks.h"
#include "XmlFormat.h"

namespace ds {
namespace xml {

// Stops at the first fault and returns false; parameters read before it stay in out_.params.
bool DocumentReader::read_params(pugi::xml_node section) {
  packet::NameSet names;
  for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling()) {
    if (!child_ok(section, n, kParam)) return false;
    // The order matters: the code below picks name, value and boolean by index 0, 1 and 2.
    Slot slots[] = {{kName, true}, {kValue, true}, {kBoolean, false}};
    if (!gather(n, slots) || !required(n, slots[0])) return false;
    Param param;
    if (!text_of(n, slots[0], param.name)) return false;
    // Only the name is required; without a value attribute, param.value keeps its initial state.
    if (slots[1].attribute && !text_of(n, slots[1], param.value)) return false;
    if (slots[2].attribute) {
      // Compared undecoded, and the parser expands no entities, so "&#116;rue" is refused.
      const char* b = slots[2].attribute.value();
      if (!Equal(b, kTrue) && !Equal(b, kFalse))
        return fail_in(n, "the attribute 'boolean' must be \"true\" or \"false\"");
      param.is_true_boolean = Equal(b, kTrue);
    }
    // One name set serves the whole section, so it must outlive each pass of the loop.
    if (Status s = packet::CheckParam(param, names); !s.ok()) return fail_in(n, s.message());
    out_.params.push_back(std::move(param));
  }
  return true;
}

}  // namespace xml
}  // namespace ds

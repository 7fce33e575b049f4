// A scanner for the coarse structure of an XML packet: tags, quoted values,
// comments, CDATA sections and processing instructions, enough to find where
// elements start and end. It checks nothing else; the parser sees every byte.
#include "XmlLayout.h"

#include <cstring>
#include <string_view>

namespace ds {
namespace xml {

namespace {

// Entries are gathered into slices of about this many bytes.
constexpr size_t kSliceBytes = 64 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Scanner {
 public:
  Scanner(const char* text, size_t size) : text_(text, size) {}

  bool scan(XmlLayout& layout) {
    int depth = 0;
    while (pos_ < text_.size()) {
      const size_t lt = text_.find('<', pos_);
      if (lt == std::string_view::npos) return depth == 0;
      pos_ = lt;
      if (starts("<!--")) {
        if (!skip_past("-->")) return false;
      } else if (starts("<![CDATA[")) {
        if (!skip_past("]]>")) return false;
      } else if (starts("<?")) {
        if (!skip_past("?>")) return false;
      } else if (starts("<!")) {
        return false;  // a document type declaration: the parser refuses it
      } else if (starts("</")) {
        if (!skip_past(">")) return false;
        if (--depth < 0) return false;
      } else {
        std::string_view name;
        bool empty = false;
        if (!tag(name, empty)) return false;
        if (empty) continue;
        if (depth == 1 && (name == "rows" || name == "log")) {
          SectionSlices& s = name == "rows" ? layout.rows : layout.log;
          if (s.found) return false;  // repeated: the parser's walk says so
          if (!entries(name, s)) return false;
        } else {
          ++depth;
        }
      }
    }
    return false;  // the top element never closed
  }

 private:
  bool starts(const char* prefix) const { return text_.compare(pos_, std::strlen(prefix), prefix) == 0; }

  bool skip_past(const char* end) {
    const size_t at = text_.find(end, pos_);
    if (at == std::string_view::npos) return false;
    pos_ = at + std::strlen(end);
    return true;
  }

  // A start tag at pos_ ('<'); leaves pos_ after its '>'.
  bool tag(std::string_view& name, bool& empty) {
    size_t p = pos_ + 1;
    const size_t name_begin = p;
    while (p < text_.size() && !IsBlank(text_[p]) && text_[p] != '/' && text_[p] != '>') ++p;
    name = text_.substr(name_begin, p - name_begin);
    if (name.empty()) return false;
    for (;;) {
      while (p < text_.size() && IsBlank(text_[p])) ++p;
      if (p >= text_.size()) return false;
      const char c = text_[p];
      if (c == '>') {
        empty = false;
        pos_ = p + 1;
        return true;
      }
      if (c == '/') {
        if (p + 1 >= text_.size() || text_[p + 1] != '>') return false;
        empty = true;
        pos_ = p + 2;
        return true;
      }
      // An attribute: a name, '=', a quoted value (which may hold '>' or '/').
      const size_t eq = text_.find('=', p);
      if (eq == std::string_view::npos) return false;
      p = eq + 1;
      while (p < text_.size() && IsBlank(text_[p])) ++p;
      if (p >= text_.size() || (text_[p] != '"' && text_[p] != '\'')) return false;
      const size_t close = text_.find(text_[p], p + 1);
      if (close == std::string_view::npos) return false;
      p = close + 1;
    }
  }

  // The content of a section whose start tag ended at pos_: empty elements
  // and blanks up to the section's end tag.
  bool entries(std::string_view section, SectionSlices& s) {
    s.found = true;
    s.content_begin = pos_;
    size_t slice_begin = pos_;
    for (;;) {
      while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
      if (pos_ >= text_.size() || text_[pos_] != '<') return false;
      if (starts("</")) {
        const size_t name_begin = pos_ + 2;
        if (text_.compare(name_begin, section.size(), section) != 0) return false;
        size_t p = name_begin + section.size();
        while (p < text_.size() && IsBlank(text_[p])) ++p;
        if (p >= text_.size() || text_[p] != '>') return false;
        s.content_end = pos_;
        if (s.slice_ends.empty() || s.slice_ends.back() != pos_) s.slice_ends.push_back(pos_);
        pos_ = p + 1;
        return true;
      }
      if (starts("<!") || starts("<?")) return false;
      std::string_view name;
      bool empty = false;
      if (!tag(name, empty) || !empty) return false;
      ++s.entries;
      if (pos_ - slice_begin >= kSliceBytes) {
        s.slice_ends.push_back(pos_);
        slice_begin = pos_;
      }
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

bool FindXmlLayout(const char* text, size_t size, XmlLayout& layout) {
  layout = XmlLayout();
  Scanner scanner(text, size);
  if (!scanner.scan(layout)) {
    layout = XmlLayout();
    return false;
  }
  return true;
}

}  // namespace xml
}  // namespace ds

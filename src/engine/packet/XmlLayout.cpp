// A scanner for the coarse structure of an XML packet: tags, quoted values,
// comments, CDATA sections and processing instructions, enough to find where
// elements start and end. It checks nothing else; the parser sees every byte.
#include "XmlLayout.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Parallel.h"

namespace ds {
namespace xml {

namespace {

// Entries are gathered into slices of about this many bytes.
constexpr size_t kSliceBytes = size_t{64} * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Scanner {
 public:
  Scanner(const char* text, size_t size, const PageRelease& pages) : text_(text, size), pages_(pages) {}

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
          if (!entries(name, s)) return cut_short(name, s);
          if (s.cannot_close) return true;
        } else {
          ++depth;
        }
      }
    }
    return false;  // the top element never closed
  }

 private:
  // text_.find(needle, from), searched a step at a time, each step let go
  // of once searched: it runs over a whole section of entries.
  size_t find_releasing(std::string_view needle, size_t from) const {
    ReleaseBehind searched(pages_, text_.data() + from);
    for (size_t at = from; at < text_.size();) {
      const size_t stop = std::min(text_.size(), at + kReleaseStep);
      // Matches that begin in [at, stop), wherever they end.
      const size_t found = text_.substr(0, std::min(text_.size(), stop + needle.size() - 1)).find(needle, at);
      if (found != std::string_view::npos) return found;
      searched.release(text_.data() + stop);
      at = stop;
    }
    return std::string_view::npos;
  }

  bool starts(const char* prefix) const { return text_.compare(pos_, std::strlen(prefix), prefix) == 0; }

  bool skip_past(const char* end) {
    const size_t at = text_.find(end, pos_);
    if (at == std::string_view::npos) return false;
    pos_ = at + std::strlen(end);
    return true;
  }

  // A start tag at pos_ ('<'); leaves pos_ after its '>'. Plain loops for
  // the few bytes between values, memchr for the values themselves.
  bool tag(std::string_view& name, bool& empty) {
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* p = begin + pos_ + 1;
    const char* const name_begin = p;
    while (p < end && !IsBlank(*p) && *p != '/' && *p != '>') ++p;
    name = std::string_view(name_begin, static_cast<size_t>(p - name_begin));
    if (name.empty()) return false;
    for (;;) {
      while (p < end && IsBlank(*p)) ++p;
      if (p >= end) return false;
      if (*p == '>') {
        empty = false;
        pos_ = static_cast<size_t>(p + 1 - begin);
        return true;
      }
      if (*p == '/') {
        if (p + 1 >= end || p[1] != '>') return false;
        empty = true;
        pos_ = static_cast<size_t>(p + 2 - begin);
        return true;
      }
      // An attribute: a name, '=', a quoted value (which may hold '>' or '/').
      while (p < end && *p != '=' && *p != '>' && *p != '<') ++p;
      if (p >= end || *p != '=') return false;
      ++p;
      while (p < end && IsBlank(*p)) ++p;
      if (p >= end || (*p != '"' && *p != '\'')) return false;
      const char quote = *p++;
      p = static_cast<const char*>(std::memchr(p, quote, static_cast<size_t>(end - p)));
      if (!p) return false;
      ++p;
    }
  }

  // After entries() stopped at pos_, where its whole entries end: when the
  // section's end tag appears nowhere from there on, the section is kept up
  // to its last whole slice before pos_ and marked as one that cannot
  // close. The entries after that slice stay in the document, so that the
  // parser's fault at the end lies among the document's own bytes.
  bool cut_short(std::string_view section, SectionSlices& s) {
    if (text_.find("</" + std::string(section), s.content_begin) != std::string_view::npos) return false;
    while (!s.slice_ends.empty() && s.slice_ends.back() >= pos_) s.slice_ends.pop_back();
    s.content_end = s.slice_ends.empty() ? s.content_begin : s.slice_ends.back();
    s.cannot_close = true;
    return true;
  }

  // The content of a section whose start tag ended at pos_: empty elements
  // and blanks up to the section's end tag.
  bool entries(std::string_view section, SectionSlices& s) {
    s.found = true;
    s.content_begin = pos_;
    if (!entries_in_parallel(section, s)) {
      s.entries = 0;
      s.slice_ends.clear();
      pos_ = s.content_begin;
    }
    size_t slice_begin = s.slice_ends.empty() ? pos_ : s.slice_ends.back();
    ReleaseBehind scanned(pages_, text_.data() + pos_);
    for (;;) {
      scanned.reached(text_.data() + pos_);
      while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
      if (pos_ + 1 >= text_.size() || text_[pos_] != '<') return false;
      const char next = text_[pos_ + 1];
      if (next == '/') {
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
      if (next == '!' || next == '?') return false;
      std::string_view name;
      bool empty = false;
      const size_t entry = pos_;
      if (!tag(name, empty) || !empty) {
        pos_ = entry;  // where the whole entries end
        return false;
      }
      ++s.entries;
      if (pos_ - slice_begin >= kSliceBytes) {
        s.slice_ends.push_back(pos_);
        slice_begin = pos_;
      }
    }
  }

  // Empty elements and blanks from pos_ up to `stop`, where the next tag
  // must begin; false for anything else. Counts the elements and cuts
  // slices as entries() does.
  bool run(size_t stop, size_t& count, std::vector<size_t>& ends) {
    size_t slice_begin = pos_;
    ReleaseBehind scanned(pages_, text_.data() + pos_);
    for (;;) {
      scanned.reached(text_.data() + pos_);
      while (pos_ < stop && IsBlank(text_[pos_])) ++pos_;
      if (pos_ >= stop) break;
      if (pos_ + 1 >= text_.size() || text_[pos_] != '<') return false;
      const char next = text_[pos_ + 1];
      if (next == '/' || next == '!' || next == '?') return false;
      std::string_view name;
      bool empty = false;
      if (!tag(name, empty) || !empty) return false;
      ++count;
      if (pos_ - slice_begin >= kSliceBytes && pos_ < stop) {
        ends.push_back(pos_);
        slice_begin = pos_;
      }
    }
    if (pos_ != stop) return false;  // an element ran past where the next was taken to begin
    scanned.release(text_.data() + stop);
    ends.push_back(stop);
    return true;
  }

  // A large section scanned in pieces on several threads, each from a '<'
  // to the next piece's. In a plain section every '<' begins a tag, so a
  // piece that ends exactly where the next begins proves the next piece's
  // start; anything else leaves the scan to entries(), in order. On
  // success pos_ is at the section's end tag.
  bool entries_in_parallel(std::string_view section, SectionSlices& s) {
    constexpr size_t kMinPiece = 4u << 20;
    const std::string end_tag = "</" + std::string(section);
    const size_t close = find_releasing(end_tag, pos_);
    if (close == std::string_view::npos || close - pos_ < 2 * kMinPiece) return false;
    const size_t pieces = PieceCount(close - pos_, kMinPiece);
    std::vector<size_t> starts(pieces + 1);
    starts[0] = pos_;
    starts[pieces] = close;
    for (size_t i = 1; i < pieces; ++i) {
      const size_t at = text_.find('<', pos_ + (close - pos_) * i / pieces);
      starts[i] = std::min(at == std::string_view::npos ? close : at, close);
      if (starts[i] < starts[i - 1]) starts[i] = starts[i - 1];
    }
    std::vector<size_t> counts(pieces, 0);
    std::vector<std::vector<size_t>> ends(pieces);
    std::vector<char> ok(pieces, 0);
    RunPieces(pieces, pieces, [&](size_t first, size_t last, size_t) {
      for (size_t i = first; i < last; ++i) {
        Scanner piece(text_.data(), text_.size(), pages_);
        piece.pos_ = starts[i];
        ok[i] = piece.run(starts[i + 1], counts[i], ends[i]) ? 1 : 0;
      }
    });
    for (size_t i = 0; i < pieces; ++i) {
      if (!ok[i]) return false;
      s.entries += counts[i];
      for (size_t e : ends[i])
        if (s.slice_ends.empty() || s.slice_ends.back() != e) s.slice_ends.push_back(e);
    }
    pos_ = close;
    return true;
  }

  std::string_view text_;
  const PageRelease& pages_;
  size_t pos_ = 0;
};

}  // namespace

bool FindXmlLayout(const char* text, size_t size, XmlLayout& layout, const PageRelease& pages) {
  layout = XmlLayout();
  Scanner scanner(text, size, pages);
  if (!scanner.scan(layout)) {
    layout = XmlLayout();
    return false;
  }
  return true;
}

}  // namespace xml
}  // namespace ds

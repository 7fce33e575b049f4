// Reads the input as a filter text with options and applies it to a small
// table of awkward names. Whatever the text, the engine must not crash; when
// the text has the accepted form "<field> like '<pattern>'", the view must be
// exactly the rows that a plain like comparison accepts; when it has not, the
// filter must be refused and the view left as it was.
//
// Input: one byte of options, the filter text up to the first NUL, then
// further names for the table, separated by NULs.
#include <unicode/uchar.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "NaiveFilter.h"
#include "Utf8.h"
#include "dsengine.h"

namespace {

const char* const kNames[] = {
    "Ana", "ana", "ANA MARIA", "Álvaro", "alvaro", "João", "JOAO", "Joa\xCC\x83o",  // decomposed ã
    "Conceição", "Straße", "STRASSE", "İsmail", "ǅemal", "ﬁlipe", "a%b", "a_b", "o'Neil",
    "O''Neil", "   lead", "tab\there", "x", "", "😀 emoji", "Ωmega", "ωmega", "ς final", "Σ",
};
constexpr int kNullNames = 2;  // rows whose name is null

std::vector<ds_row> View(const ds_table* t) {
  std::vector<ds_row> rows(ds_view_count(t));
  for (size_t p = 0; p < rows.size(); ++p) ds_view_row(t, p, &rows[p]);
  return rows;
}

std::string Describe(const std::vector<ds_row>& rows) {
  std::string out;
  for (ds_row r : rows) out += std::to_string(r) + " ";
  return out;
}

bool SameName(const std::string& a, const char* b) {
  const auto x = fuzz::DecodeUtf8(a), y = fuzz::DecodeUtf8(b);
  if (!x || !y || x->size() != y->size()) return false;
  for (size_t i = 0; i < x->size(); ++i)
    if (u_foldCase(static_cast<UChar32>((*x)[i]), U_FOLD_CASE_DEFAULT) !=
        u_foldCase(static_cast<UChar32>((*y)[i]), U_FOLD_CASE_DEFAULT))
      return false;
  return true;
}

void Insert(ds_table* t, const std::string* name, const std::string& city) {
  ds_value values[2] = {{name ? name->data() : nullptr, name ? name->size() : 0, name ? 0 : 1},
                        {city.data(), city.size(), 0}};
  ds_row row;
  FUZZ_CHECK(ds_insert(t, values, 2, &row) == DS_OK, "insert");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned options = data[0];
  const char* begin = reinterpret_cast<const char*>(data + 1);
  const char* end = reinterpret_cast<const char*>(data + size);
  const char* nul = static_cast<const char*>(std::memchr(begin, 0, static_cast<size_t>(end - begin)));
  const std::string filter(begin, nul ? nul : end);

  ds_table* t = ds_create();
  FUZZ_CHECK(ds_define_column(t, "Nome", DS_TYPE_STRING, 40, DS_ATTR_UNNAMED) == DS_OK, "column");
  FUZZ_CHECK(ds_define_column(t, "Cidade", DS_TYPE_STRING, 10, DS_ATTR_UNNAMED) == DS_OK, "column");
  for (const char* n : kNames) {
    const std::string name = n;
    Insert(t, &name, "Porto");
  }
  for (int i = 0; i < kNullNames; ++i) Insert(t, nullptr, "Braga");
  for (const char* p = nul; p && p < end;) {
    const char* next = static_cast<const char*>(std::memchr(p + 1, 0, static_cast<size_t>(end - p - 1)));
    const std::string name(p + 1, next ? next : end);
    Insert(t, &name, "Faro");
    p = next;
  }
  // Hidden rows must never show: one deleted, one replaced by a new version.
  ds_row changed;
  FUZZ_CHECK(ds_delete(t, 1) == DS_OK, "delete");
  const std::string replacement = "joão";
  ds_value values[2] = {{replacement.data(), replacement.size(), 0}, {"Lisboa", 6, 0}};
  FUZZ_CHECK(ds_modify(t, 5, values, 2, &changed) == DS_OK, "modify");

  const std::vector<ds_row> before = View(t);
  const int rc = ds_set_filter(t, filter.c_str(), options);
  const std::vector<ds_row> after = View(t);
  const std::string context = "filter \"" + fuzz::Printable(filter) + "\" options " + std::to_string(options) +
                              " gave " + std::to_string(rc) + " (" + ds_error_text(t, rc) + ")";
  if (rc != DS_OK) {
    const size_t length = std::strlen(ds_error_text(t, rc));
    FUZZ_CHECK(length > 0 && length < DS_MAX_MESSAGE, context);
  }

  const auto naive = fuzz::ReadNaiveFilter(filter);
  if (options & ~static_cast<unsigned>(DS_FILTER_CASE_INSENSITIVE | DS_FILTER_NO_PARTIAL_COMPARE)) {
    FUZZ_CHECK(rc == DS_EARG && after == before, context);
  } else if (filter.empty()) {
    FUZZ_CHECK(rc == DS_OK && after == before, context);
  } else if (!naive) {
    FUZZ_CHECK(rc == DS_EBADFILTER && after == before, context);
  } else if (!SameName(naive->field, "Nome") && !SameName(naive->field, "Cidade")) {
    FUZZ_CHECK(rc == DS_ENOFIELD && after == before, context);
  } else {
    FUZZ_CHECK(rc == DS_OK, context);
    const int column = SameName(naive->field, "Nome") ? 0 : 1;
    const bool fold = options & DS_FILTER_CASE_INSENSITIVE;
    const std::string pattern = fold ? fuzz::FoldNaive(naive->pattern) : naive->pattern;
    std::vector<ds_row> expected;
    for (ds_row r : before) {
      ds_value v;
      ds_get_value(t, r, column, &v);
      // A null value is taken as the empty text.
      const std::string text = v.is_null ? std::string() : std::string(v.text, v.length);
      if (fuzz::LikeNaive(pattern, fold ? fuzz::FoldNaive(text) : text)) expected.push_back(r);
    }
    FUZZ_CHECK(after == expected, context + "\nview     " + Describe(after) + "\nexpected " + Describe(expected));
  }

  FUZZ_CHECK(ds_set_filter(t, nullptr, 0) == DS_OK && View(t) == before, "dropping the filter");
  ds_destroy(t);
  return 0;
}

// Rows kept in chunks: parts read apart and taken over whole, rows appended
// after them, rows blanked on either side of a chunk's edge, and a column's
// folded texts worked out in pieces and extended later. Each case is
// compared with the same rows appended one by one to a single table.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Fold.h"
#include "FoldedColumn.h"
#include "Parallel.h"
#include "TableData.h"
#include "TableFixture.h"

namespace ds {
namespace {

using testing::MakeData;
using testing::Row;
using testing::RowsText;

void Append(TableData& t, const Row& r, unsigned status) {
  const auto v = testing::Values(r);
  t.append_row(v.data(), status);
}

// Row i of every case: nulls, empty texts and accented texts at varied
// places, so that a cell read from the wrong place shows.
Row RowNumber(size_t i) {
  const std::optional<std::string> first =
      i % 5 == 0 ? std::nullopt : std::optional<std::string>("Jo\xC3\xA3o " + std::to_string(i));
  const std::optional<std::string> second = i % 3 == 0 ? std::string() : "Rua " + std::string(i % 7, 'x');
  return {first, second};
}

TableData Empty() { return MakeData({"Nome", "Rua"}, {}); }

struct Case {
  const char* name;
  size_t stored;                   // rows in the table before the join
  bool reserved;                   // room reserved in the table first, as a reader does
  std::vector<size_t> part_rows;   // rows of each part, in order
};

TEST(TableChunks, PartsJoinAsChunksThatReadGrowAndBlankAsOneTable) {
  const Case cases[] = {
      {"into an empty table", 0, false, {3, 4, 2}},
      {"into a table with room reserved", 0, true, {5, 1}},
      {"after stored rows", 4, false, {2, 6}},
      {"with parts of no rows among them", 2, true, {0, 3, 0, 1, 0}},
      {"a single part", 0, false, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableData table = Empty(), reference = Empty();
    size_t next = 0;
    if (c.reserved) table.reserve(100, 1000);
    for (; next < c.stored; ++next) {
      Append(table, RowNumber(next), DS_ROW_INSERTED);
      Append(reference, RowNumber(next), DS_ROW_INSERTED);
    }
    std::vector<TableData> parts;
    std::vector<ds_row> edges;  // the first and last row of every chunk
    for (size_t rows : c.part_rows) {
      parts.push_back(Empty());
      parts.back().reserve(rows, 64);
      if (rows > 0) edges.push_back(static_cast<ds_row>(next)), edges.push_back(static_cast<ds_row>(next + rows - 1));
      for (size_t i = 0; i < rows; ++i, ++next) {
        Append(parts.back(), RowNumber(next), static_cast<unsigned>(next % 2 ? DS_ROW_MODIFIED : 0));
        Append(reference, RowNumber(next), static_cast<unsigned>(next % 2 ? DS_ROW_MODIFIED : 0));
      }
    }
    table.append_parts(parts);
    for (const TableData& p : parts) EXPECT_EQ(p.row_count(), 0u);
    EXPECT_EQ(RowsText(table), RowsText(reference));
    EXPECT_EQ(table.text_bytes(), reference.text_bytes());

    // Rows added later go after the last part's rows.
    for (int i = 0; i < 3; ++i, ++next) {
      Append(table, RowNumber(next), DS_ROW_INSERTED);
      Append(reference, RowNumber(next), DS_ROW_INSERTED);
    }
    EXPECT_EQ(RowsText(table), RowsText(reference));

    // Blanking a chunk's first or last row leaves its neighbours' texts,
    // read across the chunk's edge, as they were.
    for (ds_row r : edges) {
      table.blank_row(r);
      reference.blank_row(r);
      for (int col = 0; col < table.column_count(); ++col) EXPECT_TRUE(table.is_null(r, col)) << r;
    }
    EXPECT_EQ(RowsText(table), RowsText(reference));
  }
}

TEST(TableChunks, BlankingOverwritesOnlyTheBlankedRowsTexts) {
  // The secret folds to other bytes than its own, so the folded column holds
  // a copy of it.
  TableData t = MakeData({"Nome", "Rua"}, {{"Ana", "Rua A"}, {"", "Segr\xC3\xAA" "do"}, {std::nullopt, "Rua C"}, {"Davi", ""}});
  FoldedColumn folded(1);
  folded.extend(t);
  const std::string_view after = t.text(2, 1);
  const std::string_view secret = t.text(1, 1), folded_secret = folded.value(t, 1);
  ASSERT_EQ(folded_secret, "segredo");
  t.blank_row(1);
  folded.blank(1);
  // The erased bytes are gone from the memory the table still holds.
  EXPECT_EQ(std::string(secret.data(), secret.size()), std::string(secret.size(), '\0'));
  EXPECT_EQ(std::string(folded_secret.data(), folded_secret.size()), std::string(folded_secret.size(), '\0'));
  EXPECT_EQ(after, "Rua C");
  EXPECT_EQ(RowsText(t), "0 - Ana|Rua A\n1 - null|null\n2 - null|Rua C\n3 - Davi|\n");
  std::string rest;
  for (ds_row r = 0; r < 4; ++r) rest += (folded.is_null(r) ? "null" : std::string(folded.value(t, r))) + ";";
  EXPECT_EQ(rest, "rua a;null;rua c;;");
  EXPECT_EQ(folded.head(1), FoldedColumn::kNullHead);
  EXPECT_EQ(folded.head(2), static_cast<uint32_t>(FoldedColumn::Head("rua c")));
}

size_t FourCpus() { return 4; }

TEST(TableChunks, FoldedTextsInPiecesAndRowsAddedLaterMatchTheirTexts) {
  // Enough rows for four pieces a thread each, then single rows as the
  // table adds them, then another bulk fold over the rows added since. Texts
  // that fold to other bytes (accents) lie beside texts whose folded form is
  // their own bytes in small letters, which keep no copy.
  TableData data = MakeData({"Nome"}, {});
  auto add = [&](size_t i) {
    const std::string text = i % 4 == 0   ? ""
                             : i % 3 == 0 ? "ANA Silva " + std::to_string(i)
                                          : "\xC3\x89LIA S\xC3\x83O " + std::to_string(i);
    Append(data, {i % 11 == 0 ? std::nullopt : std::optional<std::string>(text)}, 0);
  };
  size_t next = 0;
  for (; next < 70000; ++next) add(next);
  const CpuCounter system = SetCpuCounter(&FourCpus);
  FoldedColumn folded(0);
  folded.extend(data);
  std::string one;
  for (int i = 0; i < 3; ++i, ++next) {
    add(next);
    const auto row = static_cast<ds_row>(next);
    const bool null = data.is_null(row, 0);
    if (!null) FoldedColumn::derive(data.text(row, 0), one);
    folded.reserve_one(null ? 0 : one.size());
    folded.append(null, data.text(row, 0), null ? std::string_view() : std::string_view(one));
  }
  for (; next < 140000; ++next) add(next);
  folded.extend(data);
  SetCpuCounter(system);

  ASSERT_EQ(folded.covered(), data.row_count());
  for (ds_row r = 0; r < data.row_count(); ++r) {
    const bool null = data.is_null(r, 0);
    ASSERT_EQ(folded.is_null(r), null) << r;
    const std::string expected = null ? std::string() : FoldText(data.text(r, 0));
    if (!null) {
      ASSERT_EQ(folded.value(data, r), expected) << r;
    }
    ASSERT_EQ(folded.head(r), null ? FoldedColumn::kNullHead : static_cast<uint32_t>(FoldedColumn::Head(expected))) << r;
  }
}

}  // namespace
}  // namespace ds

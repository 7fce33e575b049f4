// Blanking hidden rows through the C interface: the row keeps its place,
// status and log entries, its texts leave the table and every rendering, and
// what the table had worked out from them before (the folded names of a
// filter, the sort keys of an ordering) shows nothing of them afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Handle.h"
#include "TableFixture.h"
#include "dsengine.h"

namespace {

using ds::testing::LogText;
using ds::testing::Row;
using ds::testing::RowsText;
using ds::testing::Values;

struct Destroy {
  void operator()(ds_table* t) const { ds_destroy(t); }
};
using TablePtr = std::unique_ptr<ds_table, Destroy>;

TablePtr ClientTable() {
  TablePtr t(ds_create());
  for (const char* name : {"Nome", "Emdereco", "Cidade"})
    EXPECT_EQ(ds_define_column(t.get(), name, DS_TYPE_STRING, 20, 0), DS_OK);
  return t;
}

ds_row Insert(ds_table* t, const Row& r) {
  ds_row out = 0;
  auto v = Values(r);
  EXPECT_EQ(ds_insert(t, v.data(), static_cast<int>(v.size()), &out), DS_OK);
  return out;
}

ds_row Modify(ds_table* t, ds_row row, const Row& r) {
  ds_row out = 0;
  auto v = Values(r);
  EXPECT_EQ(ds_modify(t, row, v.data(), static_cast<int>(v.size()), &out), DS_OK);
  return out;
}

std::string State(const ds_table* t) {
  std::string view;
  for (size_t i = 0; i < ds_view_count(t); ++i) {
    ds_row r = 0;
    ds_view_row(t, i, &r);
    view += (view.empty() ? "" : " ") + std::to_string(r);
  }
  return RowsText(t->impl.data()) + "log: " + LogText(t->impl.data()) + "\nview: " + view;
}

std::string Rendered(ds_table* t, int form) {
  unsigned char* bytes = nullptr;
  size_t length = 0;
  EXPECT_EQ(ds_set_stream_form(t, form), DS_OK);
  EXPECT_EQ(ds_render(t, &bytes, &length), DS_OK);
  std::string out(reinterpret_cast<const char*>(bytes), length);
  ds_free(t, bytes);
  return out;
}

TEST(BlankRowTest, HiddenVersionsLoseTheirTextsAndKeepTheirPlaces) {
  TablePtr t = ClientTable();
  const ds_row a = Insert(t.get(), {"Ana Sigilo", "Rua Oculta 1", "Lima"});
  Insert(t.get(), {"Bia", "Rua B", "Belém"});
  const ds_row a2 = Modify(t.get(), a, {"Ana Sigilo", "Rua Oculta 2", "Lima"});
  // The folded names and the sort keys are worked out before the blanking.
  ASSERT_EQ(ds_set_filter(t.get(), "Nome like 'a%'", DS_FILTER_CASE_INSENSITIVE), DS_OK);
  ASSERT_EQ(ds_set_order(t.get(), "Nome"), DS_OK);
  ASSERT_EQ(ds_delete(t.get(), a2), DS_OK);

  EXPECT_EQ(ds_blank_row(t.get(), a), DS_OK);
  EXPECT_EQ(ds_blank_row(t.get(), a2), DS_OK);
  const std::string expected =
      "0 IR null|null|null\n"
      "1 I Bia|Rua B|Belém\n"
      "2 IMD null|null|null\n"
      "log: +0 +1 ~0>2 -2\n";
  ASSERT_EQ(ds_set_filter(t.get(), "Nome like '%'", DS_FILTER_CASE_INSENSITIVE), DS_OK);
  ASSERT_EQ(ds_set_order(t.get(), "Cidade;Nome"), DS_OK);
  EXPECT_EQ(State(t.get()), expected + "view: 1");

  for (int form : {DS_FORM_BINARY, DS_FORM_XML, DS_FORM_XML_UTF8}) {
    const std::string packet = Rendered(t.get(), form);
    for (const char* text : {"Sigilo", "Oculta", "Lima"})
      EXPECT_EQ(packet.find(text), std::string::npos) << form << ": " << text;
    TablePtr back(ds_create());
    ASSERT_EQ(ds_load(back.get(), packet.data(), packet.size()), DS_OK) << form;
    EXPECT_EQ(State(back.get()), expected + "view: 1") << form;
    // A blanking alone is a change to save.
    EXPECT_EQ(ds_changed(back.get()), 0);
    EXPECT_EQ(ds_blank_row(back.get(), a), DS_OK);
    EXPECT_EQ(ds_changed(back.get()), 1);
  }
}

TEST(BlankRowTest, OnlyAnExistingHiddenRowIsBlanked) {
  TablePtr t = ClientTable();
  const ds_row bia = Insert(t.get(), {"Bia", "Rua B", "Belém"});
  const std::string before = State(t.get());
  EXPECT_EQ(ds_blank_row(t.get(), bia), DS_EROW);
  EXPECT_STREQ(ds_error_text(t.get(), DS_EROW), "Row 0 cannot be blanked: it is visible; delete it first");
  EXPECT_EQ(ds_blank_row(t.get(), 7), DS_EROW);
  EXPECT_EQ(ds_blank_row(nullptr, 0), DS_EARG);
  EXPECT_EQ(State(t.get()), before);
}

}  // namespace

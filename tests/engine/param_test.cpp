// Table parameters set through the C interface: read back with names
// compared as the packet compares them, carried by every form of rendering,
// and refused where the packet format would refuse them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dsengine.h"

namespace {

struct Destroy {
  void operator()(ds_table* t) const { ds_destroy(t); }
};
using TablePtr = std::unique_ptr<ds_table, Destroy>;

// The parameter's text, or "(none)".
std::string ParamText(const ds_table* t, const char* name) {
  const char* value = nullptr;
  size_t length = 0;
  if (ds_get_param(t, name, &value, &length) != DS_OK) return "(none)";
  return std::string(value, length);
}

TEST(ParamTest, ASetParameterIsReplacedByNameAndTravelsInEveryForm) {
  TablePtr t(ds_create());
  ASSERT_EQ(ds_define_column(t.get(), "Nome", DS_TYPE_STRING, 20, 0), DS_OK);
  EXPECT_EQ(ParamText(t.get(), "Position"), "(none)");
  ASSERT_EQ(ds_set_param(t.get(), "Position", "12", 2), DS_OK);
  ASSERT_EQ(ds_set_param(t.get(), "POSITION", "13", 2), DS_OK);  // the same name, case ignored
  ASSERT_EQ(ds_set_param(t.get(), "Origin", "S\xC3\xA3o", 4), DS_OK);
  EXPECT_EQ(ParamText(t.get(), "position"), "13");
  EXPECT_EQ(ds_changed(t.get()), 0);
  for (int form : {DS_FORM_BINARY, DS_FORM_XML, DS_FORM_XML_UTF8}) {
    SCOPED_TRACE(form);
    ASSERT_EQ(ds_set_stream_form(t.get(), form), DS_OK);
    unsigned char* bytes = nullptr;
    size_t length = 0;
    ASSERT_EQ(ds_render(t.get(), &bytes, &length), DS_OK);
    TablePtr back(ds_create());
    ASSERT_EQ(ds_load(back.get(), bytes, length), DS_OK) << ds_error_text(back.get(), DS_EBADPACKET);
    ds_free(t.get(), bytes);
    EXPECT_EQ(ParamText(back.get(), "Position"), "13");
    EXPECT_EQ(ParamText(back.get(), "Origin"), "S\xC3\xA3o");
    EXPECT_EQ(ds_param_flag(back.get(), "Position"), 0);
  }
}

TEST(ParamTest, WhatAPacketRefusesIsRefused) {
  TablePtr t(ds_create());
  EXPECT_EQ(ds_set_param(t.get(), "", "x", 1), DS_EARG);
  EXPECT_EQ(ds_set_param(t.get(), "Bad", "\xFF", 1), DS_EARG);
  EXPECT_EQ(ds_set_param(t.get(), "Nul", "a\0b", 3), DS_EARG);
  EXPECT_EQ(ds_set_param(t.get(), nullptr, "x", 1), DS_EARG);
  EXPECT_EQ(ds_set_param(nullptr, "x", "x", 1), DS_EARG);
  EXPECT_EQ(ParamText(t.get(), "Bad"), "(none)");
  ASSERT_EQ(ds_set_param(t.get(), "Empty", nullptr, 0), DS_OK);
  EXPECT_EQ(ParamText(t.get(), "Empty"), "");
}

}  // namespace

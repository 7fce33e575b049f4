// The guard at the C boundary: whatever a call's body throws becomes a code
// and a recorded message, and the clean-up runs first.
#include "CallGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "Text.h"

namespace ds {
namespace {

// The cases share one loop: each body throws inside Guarded, which has to turn the exception into
// a return value, since one that escaped would end the test before its checks.
TEST(CallGuard, EachKindOfExceptionBecomesItsCodeAndARecordedMessage) {
  struct Case {
    const char* thrown;
    std::function<void()> body;
    int code;
    std::string message;
  };
  // A length_error shares DS_ENOMEM with bad_alloc but keeps its own text after the action. The
  // thrown int carries no text, so its message ends at the action's name.
  const Case cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, DS_ENOMEM, "Out of memory while ordering the rows"},
      {"length_error", [] { throw std::length_error("sort keys exceed 4 GiB"); }, DS_ENOMEM,
       "Out of room while ordering the rows: sort keys exceed 4 GiB"},
      {"runtime_error", [] { throw std::runtime_error("ICU failed"); }, DS_EINTERNAL,
       "Internal error while ordering the rows: ICU failed"},
      {"an int", [] { throw 7; }, DS_EINTERNAL, "Internal error while ordering the rows"},
  };
  for (const Case& c : cases) {
    // A new table for each case, so a message recorded by an earlier case cannot satisfy the
    // check.
    ds_table* t = ds_create();
    bool cleaned = false;
    const int code = Guarded(
        t, "ordering the rows",
        [&] {
          c.body();
          return Status::Ok();
        },
        [&] { cleaned = true; });
    EXPECT_EQ(code, c.code) << c.thrown;
    EXPECT_EQ(ds_error_text(t, code), c.message) << c.thrown;
    EXPECT_TRUE(cleaned) << c.thrown;
    ds_destroy(t);
  }
}

TEST(CallGuard, ABodyThatReturnsKeepsItsCodeAndTheCleanUpDoesNotRun) {
  ds_table* t = ds_create();
  bool cleaned = false;
  EXPECT_EQ(Guarded(t, "deleting a row", [] { return Status::BadRow("Row 9 does not exist"); },
                    [&] { cleaned = true; }),
            DS_EROW);
  EXPECT_FALSE(cleaned);
  EXPECT_STREQ(ds_error_text(t, DS_EROW), "Row 9 does not exist");
  // A clean-up that throws in turn does not hide the first failure.
  EXPECT_EQ(Guarded(
                t, "loading the packet", []() -> Status { throw std::bad_alloc(); },
                [] { throw std::runtime_error("again"); }),
            DS_ENOMEM);
  // Had the clean-up's runtime_error won, the code would be DS_EINTERNAL and the text would end in
  // "again".
  EXPECT_STREQ(ds_error_text(t, DS_ENOMEM), "Out of memory while loading the packet");
  ds_destroy(t);
}

TEST(CallGuard, AMessageIsCutToFitAtACharacterBoundary) {
  // The message quotes the filter; a long one is cut.
  ds_table* t = ds_create();
  ASSERT_EQ(ds_define_column(t, "Nome", DS_TYPE_STRING, 20, 0), DS_OK);
  std::string field;
  // Each é takes two bytes, so the name is 6000 bytes long and a cut at a fixed byte count could
  // split a character, which IsValidUtf8 would reject.
  for (int i = 0; i < 3000; ++i) field += "\xC3\xA9";
  ASSERT_EQ(ds_set_filter(t, (field + " like'a%'").c_str(), 0), DS_ENOFIELD);
  const char* message = ds_error_text(t, DS_ENOFIELD);
  // Strictly less, which leaves room for the terminating null within DS_MAX_MESSAGE bytes.
  EXPECT_LT(std::strlen(message), size_t{DS_MAX_MESSAGE});
  EXPECT_TRUE(IsValidUtf8(message));
  // With position 0, rfind matches only at the start: the cut takes the message's end, not its
  // beginning.
  EXPECT_EQ(std::string(message).rfind("Field '", 0), 0u);
  ds_destroy(t);
}

}  // namespace
}  // namespace ds

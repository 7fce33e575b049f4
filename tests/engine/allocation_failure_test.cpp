// Every ds_* call holds up when memory runs out at any point: it returns
// DS_ENOMEM (or the failure it was to give) and never throws, and the table
// is then still whole, as a later call with memory again shows. This
// program's allocator fails every allocation from the n-th on, for each n
// until a run meets no failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Packet.h"
#include "TableData.h"
#include "dsengine.h"

namespace {

// Allocations left before every one fails; negative: none fails.
std::atomic<long> allocations_left{-1};
std::atomic<bool> any_failed{false};

}  // namespace

// GCC pairs the replaced operators up wrongly once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(size_t size) {
  if (allocations_left.load() >= 0 && allocations_left.fetch_sub(1) <= 0) {
    any_failed = true;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace ds {
namespace {

std::string SmallPacket(int form) {
  TableData t;
  t.columns = {{"Nome", DS_TYPE_STRING, 20, 0}, {"Cidade", DS_TYPE_STRING, 20, 0}};
  const char* const kRows[][2] = {{"Jo\xC3\xA3o", "Niter\xC3\xB3i"}, {"Ana", "Bel\xC3\xA9m"}, {"Zeca", "Rio"}};
  for (const auto& r : kRows) {
    const ds_value v[2] = {{r[0], std::strlen(r[0]), 0}, {r[1], std::strlen(r[1]), 0}};
    t.append_row(v, DS_ROW_INSERTED);
    t.log.push_back({DS_LOG_INSERT, static_cast<ds_row>(t.row_count() - 1), static_cast<ds_row>(t.row_count() - 1)});
  }
  std::string out;
  EXPECT_TRUE(RenderPacket(t, form, out).ok());
  return out;
}

int Discard(void*, const unsigned char*, size_t) { return 0; }

// Each call's code into `codes` (without allocating: memory may be
// running out), and -1 after them when one threw.
void RunCalls(ds_table* t, const std::string& packet, int (&codes)[16]) {
  size_t next = 0;
  auto note = [&](int code) { codes[next++] = code; };
  try {
    note(ds_load(t, packet.data(), packet.size()));
    note(ds_set_filter(t, "Nome like 'jo%'", DS_FILTER_CASE_INSENSITIVE));
    note(ds_set_order(t, "Cidade;Nome"));
    const ds_value v[2] = {{"Lu\xC3\xADsa", 6, 0}, {"Salvador", 8, 0}};
    ds_row row = 0;
    note(ds_insert(t, v, 2, &row));
    note(ds_modify(t, 0, v, 2, &row));
    note(ds_delete(t, 1));
    unsigned char* bytes = nullptr;
    size_t length = 0;
    note(ds_set_stream_form(t, DS_FORM_XML));
    note(ds_render(t, &bytes, &length));
    note(ds_free(t, bytes));
    note(ds_render_to(t, Discard, nullptr));
    int index = 0;
    note(ds_find_column(t, "Telefone", &index));
    ds_column column;
    note(ds_get_column(t, 7, &column));
    note(ds_view_row(t, 99, &row));
    note(ds_check_start(t, "<?xml ", 6));
  } catch (...) {
    note(-1);
  }
}

std::string Shown(const int (&codes)[16]) {
  std::string out;
  for (int code : codes) {
    if (code == -2) break;
    out += code == -1 ? "threw" : std::to_string(code) + " ";
  }
  return out;
}

TEST(AllocationFailure, NoCallThrowsAndTheTableStaysWhole) {
  for (int form : {DS_FORM_BINARY, DS_FORM_XML}) {
    const std::string packet = SmallPacket(form);
    long n = 0;
    for (;; ++n) {
      ds_table* t = ds_create();
      ASSERT_NE(t, nullptr);
      any_failed = false;
      int calls[16];
      std::fill(std::begin(calls), std::end(calls), -2);
      allocations_left = n;
      RunCalls(t, packet, calls);
      allocations_left = -1;
      const std::string codes = Shown(calls);
      ASSERT_EQ(codes.find("threw"), std::string::npos) << "failing from allocation " << n << ": " << codes;
      // Whatever failed, the table loads and renders again.
      ASSERT_EQ(ds_load(t, packet.data(), packet.size()), DS_OK) << n;
      unsigned char* bytes = nullptr;
      size_t length = 0;
      ASSERT_EQ(ds_set_stream_form(t, form), DS_OK);
      ASSERT_EQ(ds_render(t, &bytes, &length), DS_OK) << n;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), packet) << n;
      ds_destroy(t);
      if (!any_failed) {
        // Every call had its memory: each gives what it is meant to.
        EXPECT_EQ(codes, "0 0 0 0 0 0 0 0 0 0 4 5 5 0 ") << "form " << form;
        break;
      }
    }
    EXPECT_GT(n, 100) << "form " << form;
  }
}

TEST(AllocationFailure, ALoadWithoutItsPacketNeedsNoMemory) {
  ds_table* t = ds_create();
  const std::string packet = SmallPacket(DS_FORM_BINARY);
  ASSERT_EQ(ds_load(t, packet.data(), packet.size()), DS_OK);
  allocations_left = 0;
  const int code = ds_load(t, nullptr, 5);
  allocations_left = -1;
  EXPECT_EQ(code, DS_EARG);
  EXPECT_STREQ(ds_error_text(t, code), "No packet given");
  EXPECT_EQ(ds_row_count(t), 0u);
  EXPECT_EQ(ds_column_count(t), 0);
  ds_destroy(t);
}

}  // namespace
}  // namespace ds

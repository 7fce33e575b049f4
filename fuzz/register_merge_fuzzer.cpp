// Decodes the input into a register with some history and two sessions'
// operations on it (inserts, modifications and deletions, the same rows
// touched by both), saves one session and merges the other onto that save,
// in both orders. The merge must succeed, show the visible rows that a model
// of clients by identity expects, and log every posted change of both. Now
// and then the saved file is damaged first: then the merge must refuse with a
// reason or succeed, never crash.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "RegisterMerge.h"
#include "dsengine.h"
#include "dsengine_calls.h"

namespace {

using cadastro::EngineApi;
using cadastro::MergedRegister;
using cadastro::OwnedTable;
using cadastro::RegisterBase;
using Row = std::vector<std::optional<std::string>>;

// The engine is linked in here: its functions are taken by name, as the
// program takes them from the loaded library.
EngineApi Linked() {
  EngineApi api{};
#define TAKE(name) api.name = name;
  DS_ENGINE_CALLS(TAKE)
#undef TAKE
  return api;
}

const EngineApi& Api() {
  static const EngineApi api = Linked();
  return api;
}

const char* const kPieces[] = {"a", "B", "\xC3\xA1", "e\xCC\x81", "\xC3\x9F", "%", "'", " ", "<", "&",
                               "\xF0\x9F\x98\x80", "\n", "z", "1"};
constexpr size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];

std::string Text(const Row& row) {
  std::string s;
  for (const auto& v : row) s += (v ? "=" + *v : "<null>") + "|";
  return s;
}

Row ValuesOf(const ds_table* t, ds_row row) {
  Row out;
  for (int c = 0; c < ds_column_count(t); ++c) {
    ds_value v{};
    FUZZ_CHECK(ds_get_value(t, row, c, &v) == DS_OK, "get value");
    out.push_back(v.is_null ? std::nullopt : std::optional<std::string>(std::string(v.text, v.length)));
  }
  return out;
}

std::vector<std::string> Visible(const ds_table* t) {
  std::vector<std::string> out;
  for (size_t p = 0; p < ds_view_count(t); ++p) {
    ds_row row = 0;
    FUZZ_CHECK(ds_view_row(t, p, &row) == DS_OK, "view row");
    out.push_back(Text(ValuesOf(t, row)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> Posted(const ds_table* t, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < ds_log_count(t); ++i) {
    ds_log_entry e{};
    FUZZ_CHECK(ds_get_log(t, i, &e) == DS_OK, "log entry");
    if (e.kind != DS_LOG_DELETE) out.push_back(Text(ValuesOf(t, e.row)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Render(ds_table* t, int form) {
  FUZZ_CHECK(ds_set_stream_form(t, form) == DS_OK, "form");
  unsigned char* bytes = nullptr;
  size_t length = 0;
  FUZZ_CHECK(ds_render(t, &bytes, &length) == DS_OK, "render");
  std::string out(reinterpret_cast<char*>(bytes), length);
  ds_free(t, bytes);
  return out;
}

OwnedTable Load(const std::string& bytes) {
  OwnedTable t(ds_create(), cadastro::TableDeleter{&Api()});
  FUZZ_CHECK(t && ds_load(t.get(), bytes.data(), bytes.size()) == DS_OK, "load");
  return t;
}

// A change of a client's identity: set to values, or removed.
struct Change {
  int client;
  std::optional<Row> values;
};

// One table's operations, recorded as changes of clients.
class Actor {
 public:
  Actor(OwnedTable table, std::map<ds_row, int> clientOfRow)
      : table_(std::move(table)), clientOfRow_(std::move(clientOfRow)) {}

  void Act(FuzzedDataProvider& in, int& nextClient) {
    const int op = in.ConsumeIntegralInRange<int>(0, 2);
    const size_t visible = ds_view_count(table_.get());
    if (op == 0 || visible == 0) {
      Row values = Values(in);
      ds_row row = 0;
      std::vector<ds_value> v = Raw(values);
      FUZZ_CHECK(ds_insert(table_.get(), v.data(), static_cast<int>(v.size()), &row) == DS_OK, "insert");
      clientOfRow_[row] = nextClient;
      changes_.push_back({nextClient++, ValuesOf(table_.get(), row)});
      return;
    }
    ds_row row = 0;
    FUZZ_CHECK(ds_view_row(table_.get(), in.ConsumeIntegralInRange<size_t>(0, visible - 1), &row) == DS_OK, "pick");
    const int client = clientOfRow_.at(row);
    if (op == 1) {
      Row values = Values(in);
      std::vector<ds_value> v = Raw(values);
      ds_row added = 0;
      FUZZ_CHECK(ds_modify(table_.get(), row, v.data(), static_cast<int>(v.size()), &added) == DS_OK, "modify");
      clientOfRow_[added] = client;
      changes_.push_back({client, ValuesOf(table_.get(), added)});
    } else {
      FUZZ_CHECK(ds_delete(table_.get(), row) == DS_OK, "delete");
      changes_.push_back({client, std::nullopt});
    }
  }

  ds_table* table() const { return table_.get(); }
  const std::vector<Change>& changes() const { return changes_; }
  const std::map<ds_row, int>& clientOfRow() const { return clientOfRow_; }

 private:
  static Row Values(FuzzedDataProvider& in) {
    Row row;
    for (int c = 0; c < 3; ++c) {
      if (in.ConsumeIntegralInRange<int>(0, 5) == 0) {
        row.push_back(std::nullopt);
        continue;
      }
      std::string text;
      const int pieces = in.ConsumeIntegralInRange<int>(0, 6);
      for (int i = 0; i < pieces; ++i) text += kPieces[in.ConsumeIntegral<uint8_t>() % kPieceCount];
      row.push_back(text);
    }
    return row;
  }
  static std::vector<ds_value> Raw(const Row& row) {
    std::vector<ds_value> out;
    for (const auto& v : row) out.push_back(v ? ds_value{v->data(), v->size(), 0} : ds_value{nullptr, 0, 1});
    return out;
  }

  OwnedTable table_;
  std::map<ds_row, int> clientOfRow_;
  std::vector<Change> changes_;
};

using Clients = std::map<int, std::string>;

Clients Apply(Clients clients, const std::vector<Change>& changes) {
  for (const Change& c : changes) {
    if (c.values) clients[c.client] = Text(*c.values);
    else clients.erase(c.client);
  }
  return clients;
}

// What the second saver's removals did not do: the client was removed by
// the first already, or changed by the first (whose edit then stays).
struct NoOps {
  size_t alreadyRemoved = 0, changedByFirst = 0;
};

// The first saver's changes as made; the second's by the merge rules: a set
// of a removed client brings it back, a removal of a removed client does
// nothing, and neither does a removal of a client the first changed, unless
// the second set it again itself.
Clients Merged(Clients clients, const std::vector<Change>& first, const std::vector<Change>& second, NoOps& noOps) {
  std::set<int> changed;
  for (const Change& c : first) {
    if (c.values) {
      if (clients.count(c.client)) changed.insert(c.client);
      clients[c.client] = Text(*c.values);
    } else {
      clients.erase(c.client);
    }
  }
  for (const Change& c : second) {
    if (c.values) {
      clients[c.client] = Text(*c.values);
      changed.erase(c.client);
    } else if (!clients.count(c.client)) {
      ++noOps.alreadyRemoved;
    } else if (changed.count(c.client)) {
      ++noOps.changedByFirst;
    } else {
      clients.erase(c.client);
    }
  }
  return clients;
}

std::vector<std::string> Listing(const Clients& clients) {
  std::vector<std::string> out;
  for (const auto& [id, text] : clients) out.push_back(text);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);

  // The register both sessions open: a history made by one actor.
  OwnedTable start(ds_create(), cadastro::TableDeleter{&Api()});
  for (const char* name : {"Nome", "Emdereco", "Cidade"})
    FUZZ_CHECK(ds_define_column(start.get(), name, DS_TYPE_STRING, 20, DS_ATTR_UNNAMED) == DS_OK, "column");
  int nextClient = 0;
  Actor history(std::move(start), {});
  const int baseSteps = in.ConsumeIntegralInRange<int>(0, 12);
  for (int i = 0; i < baseSteps; ++i) history.Act(in, nextClient);
  const std::string base = Render(history.table(), DS_FORM_BINARY);
  const Clients baseClients = Apply({}, history.changes());

  Actor a(Load(base), history.clientOfRow()), b(Load(base), history.clientOfRow());
  const RegisterBase read = cadastro::BaseOf(Api(), a.table());
  const bool damage = in.ConsumeIntegralInRange<int>(0, 7) == 0;
  const size_t damageAt = in.ConsumeIntegral<uint16_t>();
  const uint8_t damageXor = in.ConsumeIntegralInRange<uint8_t>(1, 255);
  for (int step = 0; step < 40 && in.remaining_bytes() > 0; ++step)
    (in.ConsumeBool() ? a : b).Act(in, nextClient);

  for (const auto& [first, second] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
    std::string disk = Render(first->table(), DS_FORM_XML);
    if (damage) disk[damageAt % disk.size()] ^= static_cast<char>(damageXor);
    MergedRegister m = cadastro::MergeRegister(Api(), second->table(), read,
                                               reinterpret_cast<const uint8_t*>(disk.data()), disk.size());
    if (damage) {
      FUZZ_CHECK(m.table || !m.status.Reason().empty(), "a refused merge says why");
      continue;
    }
    FUZZ_CHECK(m.table, "merge refused: " + m.status.Reason());

    NoOps noOps;
    const Clients expected = Merged(baseClients, first->changes(), second->changes(), noOps);
    FUZZ_CHECK(Visible(m.table.get()) == Listing(expected), "visible rows differ from the model");
    FUZZ_CHECK(m.deletionsAlreadyMade == noOps.alreadyRemoved, "deletions of deleted rows");
    FUZZ_CHECK(m.deletionsOfChangedClients == noOps.changedByFirst, "deletions of changed clients");

    std::vector<std::string> posted = Posted(first->table(), read.logEntries);
    const std::vector<std::string> own = Posted(second->table(), read.logEntries);
    posted.insert(posted.end(), own.begin(), own.end());
    std::sort(posted.begin(), posted.end());
    FUZZ_CHECK(Posted(m.table.get(), read.logEntries) == posted, "a posted change is missing");
    FUZZ_CHECK(ds_log_count(m.table.get()) == ds_log_count(first->table()) + second->changes().size() - noOps.alreadyRemoved -
                                                       noOps.changedByFirst,
               "log length");
    // The merged register reads back as it was written.
    FUZZ_CHECK(Visible(Load(Render(m.table.get(), DS_FORM_XML)).get()) == Visible(m.table.get()), "round trip");
  }
  return 0;
}

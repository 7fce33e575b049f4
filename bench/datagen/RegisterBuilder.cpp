#include "RegisterBuilder.h"

#include <vector>

#include "ClientNames.h"

namespace datagen {
namespace {

constexpr const char* kColumns[] = {"Nome", "Emdereco", "Cidade"};
constexpr ds_row kGone = 0xFFFFFFFFu;

bool Failed(ds_table* t, int code, const char* what, std::string& error) {
  if (code == DS_OK) return false;
  error = std::string(what) + ": " + ds_error_text(t, code);
  return true;
}

struct Values {
  explicit Values(const Client& c) {
    const std::string* texts[] = {&c.nome, &c.emdereco, &c.cidade};
    for (int i = 0; i < 3; ++i) v[i] = ds_value{texts[i]->data(), texts[i]->size(), 0};
  }
  ds_value v[3];
};

// A client's new version: most people move (new address, often a new city),
// some have their name corrected.
Client Changed(const ds_table* t, ds_row row, bool longAccented, Random& random) {
  Client c;
  std::string* texts[] = {&c.nome, &c.emdereco, &c.cidade};
  for (int i = 0; i < 3; ++i) {
    ds_value v{};
    if (ds_get_value(t, row, i, &v) == DS_OK && !v.is_null) texts[i]->assign(v.text, v.length);
  }
  const Client fresh = longAccented ? MakeLongAccentedClient(random) : MakeClient(random);
  if (random.chance(20)) {
    c.nome = fresh.nome;
  } else {
    c.emdereco = fresh.emdereco;
    if (random.chance(60)) c.cidade = fresh.cidade;
  }
  return c;
}

}  // namespace

ds_table* BuildRegister(const RegisterShape& shape, RegisterCounts& counts, std::string& error) {
  counts = {};
  ds_table* t = ds_create();
  if (!t) {
    error = "out of memory";
    return nullptr;
  }
  for (const char* name : kColumns) {
    if (Failed(t, ds_define_column(t, name, DS_TYPE_STRING, 20, DS_ATTR_UNNAMED), "define column", error)) {
      ds_destroy(t);
      return nullptr;
    }
  }

  const size_t deletions = shape.clients * shape.deletedPerMille / 1000;
  const size_t modifications = shape.clients * shape.modifiedPerMille / 1000;
  const size_t inserts = shape.clients + deletions;

  Random random(shape.seed);
  // The current stored row of every client inserted so far, kGone once deleted.
  std::vector<ds_row> current;
  current.reserve(inserts);

  // Picks a client still in the register, at random among those inserted.
  const auto pickLive = [&]() -> size_t {
    for (;;) {
      const size_t k = random.below(static_cast<uint32_t>(current.size()));
      if (current[k] != kGone) return k;
    }
  };

  for (size_t i = 0; i < inserts; ++i) {
    const Client c = shape.longAccentedTexts ? MakeLongAccentedClient(random) : MakeClient(random);
    const Values values(c);
    ds_row row = 0;
    if (Failed(t, ds_insert(t, values.v, 3, &row), "insert", error)) break;
    current.push_back(row);
    ++counts.inserted;

    // Spread the other changes evenly among the inserts; never delete the
    // last live client so that one is always there to pick.
    const size_t modifiesDue = (i + 1) * modifications / inserts;
    while (counts.modified < modifiesDue) {
      const size_t k = pickLive();
      const Client changed = Changed(t, current[k], shape.longAccentedTexts, random);
      const Values v(changed);
      ds_row newRow = 0;
      if (Failed(t, ds_modify(t, current[k], v.v, 3, &newRow), "modify", error)) break;
      current[k] = newRow;
      ++counts.modified;
    }
    const size_t deletesDue = (i + 1) * deletions / inserts;
    while (counts.deleted < deletesDue && counts.inserted - counts.deleted > 1) {
      const size_t k = pickLive();
      if (Failed(t, ds_delete(t, current[k]), "delete", error)) break;
      current[k] = kGone;
      ++counts.deleted;
    }
    if (!error.empty()) break;
  }
  if (!error.empty()) {
    ds_destroy(t);
    return nullptr;
  }
  return t;
}

}  // namespace datagen

/*
 * Supplies the data for erasure tests: each story fills a fresh table through `write`, then states
 * the arguments of the erase command and the texts expected afterwards. Log numbers run across all
 * clients in the order of the writes, so adding or moving a write changes the expected `history`.
 */
#include "EraseStories.h"

namespace cadastro::test {
namespace {

// `text` must not be null, since a std::string cannot be built from a null pointer.
std::optional<std::string> V(const char* text) { return std::string(text); }

}  // namespace

const std::vector<EraseStory> kEraseStories = {
    {"a client inserted, changed twice and deleted",
     [](EngineTable& t) {
       t.Insert({V("Bia"), V("Rua B"), V("Belém")});
       // Each change goes to the row handle returned by the one before. The insert and two changes
       // make versions #2 to #4, hence 3 erased; the deletion, #5, adds none.
       const ds_row a = t.Insert({V("Sigrid Sigilo"), V("Rua Oculta 1"), V("Xiririca")});
       const ds_row a2 = t.Modify(a, {V("Sigrid Sigilo"), V("Rua Oculta 2"), V("Xiririca")});
       t.Delete(t.Modify(a2, {V("Sigrid Segredo"), V("Rua Oculta 3"), V("Xiririca")}));
     },
     {"sigrid", "--yes"},
     "erased 3 versions of client 2",
     {"Sigrid", "Sigilo", "Segredo", "Oculta", "Xiririca"},
     "Bia\n  #1  added    Bia | Rua B | Belém\n\n"
     "(erased)\n  #2  added    (erased)\n  #3  changed  (erased)\n  #4  changed  (erased)\n"
     "  #5  deleted  (erased)\n",
     "  erased:       3 stored versions blanked on request\n"},
    {"two clients of the same name: the one picked",
     [](EngineTable& t) {
       t.Insert({V("Sigrid Sigilo"), V("Rua Oculta 1"), V("Xiririca")});
       // Shares the erased client's name, so `erased` lists only the address and city.
       t.Insert({V("Sigrid Sigilo"), V("Rua Aberta"), V("Natal")});
     },
     {"SÍGRID", "--client", "1"},  // accents and case ignored
     "erased 1 version of client 1",
     {"Oculta", "Xiririca"},
     "(erased)\n  #1  added    (erased)\n  #3  deleted  (erased)\n\n"
     "Sigrid Sigilo\n  #2  added    Sigrid Sigilo | Rua Aberta | Natal\n",
     "  erased:       1 stored version blanked on request\n"},
    {"a current client, found by a name it no longer has",
     [](EngineTable& t) {
       const ds_row a = t.Insert({V("Sigrid Sigilo"), V("Rua Oculta 1"), V("Xiririca")});
       t.Insert({V("Bia"), V("Rua B"), V("Belém")});
       // "sig" matches only the earlier name. The client is still current, so erasing adds
       // deletion #4 after writes #1 to #3.
       t.Modify(a, {V("Ana Nova"), V("Rua Oculta 1"), V("Xiririca")});
     },
     {"sig", "--yes"},
     "erased 2 versions of client 1",
     {"Sigrid", "Ana Nova", "Oculta", "Xiririca"},
     "(erased)\n  #1  added    (erased)\n  #3  changed  (erased)\n  #4  deleted  (erased)\n\n"
     "Bia\n  #2  added    Bia | Rua B | Belém\n",
     "  erased:       2 stored versions blanked on request\n"},
};

}  // namespace cadastro::test

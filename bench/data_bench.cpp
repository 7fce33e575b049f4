// What the client table adds to the engine's own cost, over registers of 10
// thousand, 100 thousand and 1 million rows. Each benchmark times the table's
// operation and, in the same run, the engine calls it boils down to; the
// counter `x_engine` is the first over the second. The table keeps no
// per-row state, so x_engine should stay near 1 and the per-call costs of
// moves and cell texts should not grow with the table.
//
//  - search: a new name-search prefix (the three filter setters), against
//    ds_set_filter and ds_view_count.
//  - order: a new IndexFieldNames keeping the current row, against
//    ds_set_order and ds_view_find.
//  - post_ordered: Edit, a value set, Post on a filtered and ordered table,
//    against ds_modify and ds_view_find.
//  - page: RecNo to a random place and the 20 x 3 cell texts of a grid page,
//    against ds_view_row and ds_get_value.
//  - open_close: reading the data file, opening, one change, writing the XML
//    file at closing; counter rss_mb is the resident memory right after the
//    opening, less that before it.
//  - shared_save: the save of a session that deleted one row, through the
//    check against what was read (RegisterFile), when the file is as read
//    and was last changed long before (identity proves it: `as_read`), when
//    it is as read but changed just before it was read (its bytes are hashed
//    again: `racy`), and when another session saved one new row meanwhile
//    (the merge: `merged`), and when the file has a second name, so that it
//    is saved in place (its journal, the hashes of its new pages, the
//    overwrite: `in_place`); each against the plain save of the same table
//    (render, write, fsync, rename) in the same run, as x_as_read, x_racy,
//    x_merged and x_in_place.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ClientDataSet.h"
#include "ClientNames.h"
#include "DataFile.h"
#include "EngineLibrary.h"
#include "Field.h"
#include "FileSystem.h"
#include "RegisterFile.h"

namespace {

using cadastro::EngineApi;
using cadastro::EngineLibrary;
using cadastro::TClientDataSet;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<uint8_t> Register(size_t rows) {
  const EngineApi& api = EngineLibrary::Load();
  ds_table* t = api.ds_create();
  for (const char* name : {"Nome", "Emdereco", "Cidade"})
    api.ds_define_column(t, name, DS_TYPE_STRING, 20, DS_ATTR_UNNAMED);
  datagen::Random random(0xCADA5);
  for (size_t i = 0; i < rows; ++i) {
    datagen::Client c = datagen::MakeClient(random);
    const ds_value v[3] = {{c.nome.data(), c.nome.size(), 0},
                           {c.emdereco.data(), c.emdereco.size(), 0},
                           {c.cidade.data(), c.cidade.size(), 0}};
    ds_row row;
    api.ds_insert(t, v, 3, &row);
  }
  unsigned char* bytes;
  size_t length;
  api.ds_render(t, &bytes, &length);
  std::vector<uint8_t> out(bytes, bytes + length);
  api.ds_free(t, bytes);
  api.ds_destroy(t);
  return out;
}

const std::vector<uint8_t>& CachedRegister(size_t rows) {
  static std::vector<std::pair<size_t, std::vector<uint8_t>>> cache;
  for (auto& entry : cache)
    if (entry.first == rows) return entry.second;
  cache.emplace_back(rows, Register(rows));
  return cache.back().second;
}

std::string Filter(const char* prefix) { return std::string("Nome like'") + prefix + "%'"; }

const char* const kPrefixes[] = {"a", "ma", "jo", "b", "c", "lu", "pe", "s"};

// ---- search ----------------------------------------------------------------

void BM_search(benchmark::State& state) {
  const std::vector<uint8_t>& packet = CachedRegister(static_cast<size_t>(state.range(0)));
  TClientDataSet ds(nullptr);
  ds.SetData(packet);
  ds.Open();
  const EngineApi& api = EngineLibrary::Load();
  ds_table* direct = api.ds_create();
  api.ds_load(direct, packet.data(), packet.size());

  double table = 0, engine = 0;
  size_t i = 0;
  for (auto _ : state) {
    const char* prefix = kPrefixes[i++ % 8];
    auto t0 = Clock::now();
    ds.SetFilterOptions(cadastro::foCaseInsensitive);
    ds.SetFilter(Filter(prefix));
    ds.SetFiltered(true);
    benchmark::DoNotOptimize(ds.RecordCount());
    table += Since(t0);

    state.PauseTiming();
    auto t1 = Clock::now();
    api.ds_set_filter(direct, Filter(prefix).c_str(), DS_FILTER_CASE_INSENSITIVE);
    benchmark::DoNotOptimize(api.ds_view_count(direct));
    engine += Since(t1);
    state.ResumeTiming();
  }
  state.counters["x_engine"] = table / engine;
  api.ds_destroy(direct);
}
BENCHMARK(BM_search)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// ---- order -----------------------------------------------------------------

void BM_order(benchmark::State& state) {
  const std::vector<uint8_t>& packet = CachedRegister(static_cast<size_t>(state.range(0)));
  TClientDataSet ds(nullptr);
  ds.SetData(packet);
  ds.Open();
  ds.SetRecNo(ds.RecordCount() / 2);
  const EngineApi& api = EngineLibrary::Load();
  ds_table* direct = api.ds_create();
  api.ds_load(direct, packet.data(), packet.size());
  ds_row kept;
  api.ds_view_row(direct, api.ds_view_count(direct) / 2, &kept);

  double table = 0, engine = 0;
  bool byName = true;
  for (auto _ : state) {
    const char* names = byName ? "Nome" : "Cidade";
    byName = !byName;
    auto t0 = Clock::now();
    ds.SetIndexFieldNames(names);
    benchmark::DoNotOptimize(ds.RecNo());
    table += Since(t0);

    state.PauseTiming();
    auto t1 = Clock::now();
    api.ds_set_order(direct, names);
    size_t position;
    api.ds_view_find(direct, kept, &position);
    benchmark::DoNotOptimize(position);
    engine += Since(t1);
    state.ResumeTiming();
  }
  state.counters["x_engine"] = table / engine;
  api.ds_destroy(direct);
}
BENCHMARK(BM_order)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// ---- post_ordered ----------------------------------------------------------

void BM_post_ordered(benchmark::State& state) {
  const std::vector<uint8_t>& packet = CachedRegister(static_cast<size_t>(state.range(0)));
  TClientDataSet ds(nullptr);
  ds.SetData(packet);
  ds.Open();
  ds.SetIndexFieldNames("Nome");
  ds.SetFilterOptions(cadastro::foCaseInsensitive);
  ds.SetFilter(Filter(""));
  ds.SetFiltered(true);
  cadastro::TField* cidade = ds.FieldByName("Cidade");

  const EngineApi& api = EngineLibrary::Load();
  ds_table* direct = api.ds_create();
  api.ds_load(direct, packet.data(), packet.size());
  api.ds_set_order(direct, "Nome");
  api.ds_set_filter(direct, Filter("").c_str(), DS_FILTER_CASE_INSENSITIVE);

  double table = 0, engine = 0;
  size_t i = 0;
  for (auto _ : state) {
    const std::string city = "Cidade " + std::to_string(i++ % 1000);
    auto t0 = Clock::now();
    ds.Edit();
    cidade->SetAsString(city);
    ds.Post();
    benchmark::DoNotOptimize(ds.RecNo());
    table += Since(t0);

    state.PauseTiming();
    auto t1 = Clock::now();
    ds_row row, stored;
    api.ds_view_row(direct, 0, &row);
    ds_value v[3];
    for (int c = 0; c < 2; ++c) api.ds_get_value(direct, row, c, &v[c]);
    v[2] = {city.data(), city.size(), 0};
    api.ds_modify(direct, row, v, 3, &stored);
    size_t position;
    api.ds_view_find(direct, stored, &position);
    benchmark::DoNotOptimize(position);
    engine += Since(t1);
    state.ResumeTiming();
  }
  state.counters["x_engine"] = table / engine;
  api.ds_destroy(direct);
}
BENCHMARK(BM_post_ordered)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// ---- page ------------------------------------------------------------------

void BM_page(benchmark::State& state) {
  const std::vector<uint8_t>& packet = CachedRegister(static_cast<size_t>(state.range(0)));
  TClientDataSet ds(nullptr);
  ds.SetData(packet);
  ds.Open();
  ds.SetIndexFieldNames("Nome");
  const EngineApi& api = EngineLibrary::Load();
  ds_table* direct = api.ds_create();
  api.ds_load(direct, packet.data(), packet.size());
  api.ds_set_order(direct, "Nome");

  const int count = ds.RecordCount();
  datagen::Random random(7);
  double table = 0, engine = 0;
  for (auto _ : state) {
    const int target = 1 + static_cast<int>(random.below(static_cast<uint32_t>(count - 20)));
    auto t0 = Clock::now();
    ds.SetRecNo(target);
    size_t bytes = 0;
    for (int line = 0; line < 20; ++line)
      for (int field = 0; field < 3; ++field) bytes += ds.DisplayText(target - 1 + line, field).size();
    benchmark::DoNotOptimize(bytes);
    table += Since(t0);

    state.PauseTiming();
    auto t1 = Clock::now();
    bytes = 0;
    for (int line = 0; line < 20; ++line) {
      ds_row row;
      api.ds_view_row(direct, static_cast<size_t>(target - 1 + line), &row);
      for (int field = 0; field < 3; ++field) {
        ds_value v;
        api.ds_get_value(direct, row, field, &v);
        bytes += std::string(v.text, v.length).size();
      }
    }
    benchmark::DoNotOptimize(bytes);
    engine += Since(t1);
    state.ResumeTiming();
  }
  state.counters["x_engine"] = table / engine;
  api.ds_destroy(direct);
}
BENCHMARK(BM_page)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// ---- open_close ------------------------------------------------------------

double ResidentMb() {
  long pages = 0, resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A fresh folder under /tmp holding the benchmark's cadastro.xml, removed
// with that file when the benchmark ends.
class ScratchFolder {
 public:
  ScratchFolder() : made_(mkdtemp(folder_) != nullptr) {}
  ~ScratchFolder() {
    if (!made_) return;
    std::remove(file().c_str());
    rmdir(folder_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool made() const { return made_; }
  std::string file() const { return std::string(folder_) + "/cadastro.xml"; }

 private:
  char folder_[32] = "/tmp/cadastro-bench-XXXXXX";
  bool made_;
};

void BM_open_close(benchmark::State& state) {
  const std::vector<uint8_t>& packet = CachedRegister(static_cast<size_t>(state.range(0)));
  ScratchFolder scratch;
  if (!scratch.made()) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string file = scratch.file();
  const EngineApi& api = EngineLibrary::Load();

  double table = 0, engine = 0, rss = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(packet.data()), static_cast<std::streamsize>(packet.size()));
    }
    state.ResumeTiming();
    auto t0 = Clock::now();
    {
      TClientDataSet ds(nullptr);
      ds.SetFileName(file);
      const double before = ResidentMb();
      ds.Open();
      rss = ResidentMb() - before;
      ds.Delete();
      ds.Close();
    }
    table += Since(t0);

    // The same by hand: read, load, delete, render XML, write.
    state.PauseTiming();
    auto t1 = Clock::now();
    {
      std::ifstream in(file, std::ios::binary | std::ios::ate);
      std::vector<char> bytes(static_cast<size_t>(in.tellg()));
      in.seekg(0);
      in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      ds_table* t = api.ds_create();
      api.ds_load(t, bytes.data(), bytes.size());
      ds_row row;
      api.ds_view_row(t, 0, &row);
      api.ds_delete(t, row);
      api.ds_set_stream_form(t, DS_FORM_XML);
      unsigned char* out;
      size_t length;
      api.ds_render(t, &out, &length);
      std::FILE* f = std::fopen((file + ".direct").c_str(), "wb");
      std::fwrite(out, 1, length, f);
      std::fflush(f);
      fsync(fileno(f));
      std::fclose(f);
      api.ds_free(t, out);
      api.ds_destroy(t);
    }
    engine += Since(t1);
    state.ResumeTiming();
  }
  state.counters["x_engine"] = table / engine;
  state.counters["rss_mb"] = rss;
  std::remove((file + ".direct").c_str());
}
BENCHMARK(BM_open_close)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- shared_save -------------------------------------------------------------

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void SetOld(const std::string& path) {
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, path.c_str(), old, 0);
}

void BM_shared_save(benchmark::State& state) {
  using namespace cadastro;
  const std::vector<uint8_t>& packet = CachedRegister(static_cast<size_t>(state.range(0)));
  ScratchFolder scratch;
  if (!scratch.made()) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string file = scratch.file();
  const EngineApi& api = EngineLibrary::Load();
  FileSystem& fs = FileSystem::Posix();

  // What another session saved: the register with one new row.
  std::vector<uint8_t> otherSave;
  {
    EngineTable other(api);
    other.Load(packet);
    other.Insert({std::string("Outra Sessao"), std::string("Rua Nova 1"), std::string("Recife")});
    otherSave = other.Render(DS_FORM_XML);
  }

  const std::string secondName = file + ".second-name";
  double plain = 0, asRead = 0, racy = 0, merged = 0, inPlace = 0;
  for (auto _ : state) {
    for (int kind = 0; kind < 5; ++kind) {
      state.PauseTiming();
      unlink(secondName.c_str());
      WriteBytes(file, packet);
      if (kind == 4 && link(file.c_str(), secondName.c_str()) != 0) {
        state.SkipWithError("no second name");
        return;
      }
      if (kind != 2) SetOld(file);
      EngineTable session(api);
      RegisterRead read = ReadRegisterFile(fs, file);
      session.Load(*read.content);
      const RegisterBase base = BaseOf(api, session.Handle());
      session.Delete(session.ViewRow(0));
      if (kind == 3) WriteBytes(file, otherSave);
      state.ResumeTiming();
      auto t0 = Clock::now();
      if (kind == 0) {
        const EngineTable::Rendering out = session.RenderBuffer(DS_FORM_XML);
        WriteDataFile(fs, file, out.Data(), out.Size());
      } else {
        SaveRegisterFile(fs, file, read.stamp, session, base);
      }
      const double took = Since(t0);
      (kind == 0 ? plain : kind == 1 ? asRead : kind == 2 ? racy : kind == 3 ? merged : inPlace) += took;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plain / n * 1e3;
  state.counters["as_read_ms"] = asRead / n * 1e3;
  state.counters["racy_ms"] = racy / n * 1e3;
  state.counters["merged_ms"] = merged / n * 1e3;
  state.counters["x_as_read"] = asRead / plain;
  state.counters["x_racy"] = racy / plain;
  state.counters["x_merged"] = merged / plain;
  state.counters["in_place_ms"] = inPlace / n * 1e3;
  state.counters["x_in_place"] = inPlace / plain;
  unlink(secondName.c_str());
}
BENCHMARK(BM_shared_save)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

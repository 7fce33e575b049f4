// Reading and rendering data packets over deterministic client registers of
// 10 thousand, 100 thousand and 1 million rows, with pugixml's bare in-place
// parse of the same XML bytes measured in the same run as the baseline for
// reading XML. After the timings, the memory a loaded 1 million row table
// takes is measured in a child process, against the bytes of its text.
//
// Counters: `x_pugixml` is our time over pugixml's parse of the same bytes
// copied into a buffer already in use (goal: at most 2 for the plain XML
// form), `x_pugixml_fresh` the same with the copy in new memory, as a real
// load makes it; `MB/s` is the packet size over the time.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClientNames.h"
#include "Packet.h"
#include "TableData.h"

namespace {

using Clock = std::chrono::steady_clock;

// The register as the program grows it: clients inserted one by one, some
// earlier ones modified (a new version, the old one replaced) and some
// deleted, all in the change log.
ds::TableData MakeRegister(size_t rows) {
  ds::TableData t;
  t.columns = {{"Nome", DS_TYPE_STRING, 20, DS_ATTR_UNNAMED},
               {"Emdereco", DS_TYPE_STRING, 20, DS_ATTR_UNNAMED},
               {"Cidade", DS_TYPE_STRING, 20, DS_ATTR_UNNAMED}};
  t.reserve(rows, rows * 40);
  datagen::Random random(0x5EED);
  std::vector<ds_row> visible;
  auto add = [&](const datagen::Client& c, unsigned status) {
    const ds_value v[3] = {{c.nome.data(), c.nome.size(), 0},
                           {c.emdereco.data(), c.emdereco.size(), 0},
                           {c.cidade.data(), c.cidade.size(), 0}};
    return t.append_row(v, status);
  };
  while (t.row_count() < rows) {
    if (!visible.empty() && random.chance(3)) {
      const size_t k = random.below(static_cast<uint32_t>(visible.size()));
      const ds_row old = visible[k];
      const ds_row row = add(datagen::MakeClient(random), DS_ROW_MODIFIED | (t.status(old) & DS_ROW_INSERTED));
      t.set_status(old, t.status(old) | DS_ROW_REPLACED);
      t.log.push_back({DS_LOG_MODIFY, row, old});
      visible[k] = row;
    } else if (!visible.empty() && random.chance(1)) {
      const size_t k = random.below(static_cast<uint32_t>(visible.size()));
      t.set_status(visible[k], t.status(visible[k]) | DS_ROW_DELETED);
      t.log.push_back({DS_LOG_DELETE, visible[k], visible[k]});
      visible[k] = visible.back();
      visible.pop_back();
    } else {
      const ds_row row = add(datagen::MakeClient(random), DS_ROW_INSERTED);
      t.log.push_back({DS_LOG_INSERT, row, row});
      visible.push_back(row);
    }
  }
  return t;
}

struct Register {
  ds::TableData table;
  std::string binary, xml, xml_utf8;
};

std::string Render(const ds::TableData& t, int form) {
  std::string out;
  if (const ds::Status rendered = ds::RenderPacket(t, form, out); !rendered.ok()) {
    std::fprintf(stderr, "render failed: %s\n", rendered.message().c_str());
    std::abort();
  }
  return out;
}

void Load(const std::string& bytes, ds::TableData& t);

const Register& RegisterOf(size_t rows) {
  static std::map<size_t, std::unique_ptr<Register>> cache;
  auto& slot = cache[rows];
  if (!slot) {
    slot = std::make_unique<Register>();
    slot->table = MakeRegister(rows);
    slot->binary = Render(slot->table, DS_FORM_BINARY);
    slot->xml = Render(slot->table, DS_FORM_XML);
    slot->xml_utf8 = Render(slot->table, DS_FORM_XML_UTF8);
    // The renderings start from the table as the program holds it: read
    // from its file, so shaped as a reading on several threads leaves it.
    ds::TableData loaded;
    Load(slot->xml, loaded);
    slot->table = std::move(loaded);
  }
  return *slot;
}

const std::string& PacketOf(const Register& r, int form) {
  return form == DS_FORM_BINARY ? r.binary : form == DS_FORM_XML ? r.xml : r.xml_utf8;
}

void Load(const std::string& bytes, ds::TableData& t) {
  if (const ds::Status read = ds::ReadPacket(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), t);
      !read.ok()) {
    std::fprintf(stderr, "read failed: %s\n", read.message().c_str());
    std::abort();
  }
}

// pugixml's parse in place with its default options over a copy of the
// bytes, the tree freed again: the least any reader built on it spends. The
// copy goes into `buffer` when one is given (memory already in use, as a
// benchmark loop keeps it) or into a new allocation (as a real load has it).
double BareParseSeconds(const std::string& bytes, char* buffer) {
  const auto start = Clock::now();
  std::unique_ptr<char[]> fresh;
  if (!buffer) fresh.reset(buffer = new char[bytes.size()]);
  std::memcpy(buffer, bytes.data(), bytes.size());
  {
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer_inplace(buffer, bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(doc.first_child());
  }
  fresh.reset();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Read(benchmark::State& state, int form) {
  const Register& r = RegisterOf(static_cast<size_t>(state.range(0)));
  const std::string& bytes = PacketOf(r, form);
  std::unique_ptr<char[]> buffer(new char[bytes.size()]);
  std::memset(buffer.get(), 0, bytes.size());
  double ours = 0, warm = 0, fresh = 0;
  for (auto _ : state) {
    {
      ds::TableData t;
      const auto start = Clock::now();
      Load(bytes, t);
      const double s = std::chrono::duration<double>(Clock::now() - start).count();
      state.SetIterationTime(s);
      ours += s;
    }
    if (form != DS_FORM_BINARY) {
      warm += BareParseSeconds(bytes, buffer.get());
      fresh += BareParseSeconds(bytes, nullptr);
    }
  }
  if (form != DS_FORM_BINARY) {
    state.counters["x_pugixml"] = ours / warm;
    state.counters["x_pugixml_fresh"] = ours / fresh;
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes.size()) * static_cast<double>(state.iterations()) / 1e6 / ours);
  state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_BareParse(benchmark::State& state) {
  const std::string& bytes = RegisterOf(static_cast<size_t>(state.range(0))).xml;
  std::unique_ptr<char[]> buffer(new char[bytes.size()]);
  for (auto _ : state) state.SetIterationTime(BareParseSeconds(bytes, buffer.get()));
}

void BM_Render(benchmark::State& state, int form) {
  const Register& r = RegisterOf(static_cast<size_t>(state.range(0)));
  std::string out;
  for (auto _ : state) {
    out.clear();
    out.shrink_to_fit();
    benchmark::DoNotOptimize(ds::RenderPacket(r.table, form, out).code());
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(out.size()) * static_cast<double>(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BareParse)->Apply(Sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_Read, xml, DS_FORM_XML)->Apply(Sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_Read, xml_utf8, DS_FORM_XML_UTF8)->Apply(Sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_Read, binary, DS_FORM_BINARY)->Apply(Sizes)->UseManualTime();
BENCHMARK_CAPTURE(BM_Render, xml, DS_FORM_XML)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Render, xml_utf8, DS_FORM_XML_UTF8)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Render, binary, DS_FORM_BINARY)->Apply(Sizes);

// Resident and peak resident memory of this process, in bytes.
void ResidentMemory(size_t& rss, size_t& peak) {
  std::ifstream status("/proc/self/status");
  std::string line;
  rss = peak = 0;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::stoul(line.substr(6)) * 1024;
    if (line.rfind("VmHWM:", 0) == 0) peak = std::stoul(line.substr(6)) * 1024;
  }
}

struct MemoryFigures {
  size_t text_bytes, retained, peak, packet;
};

// Loads the packet in a child process, whose memory starts from the packet
// alone: what the load leaves resident is the table; the high-water mark
// adds what reading needed on the way.
bool MeasureLoad(const std::string& packet, MemoryFigures& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    // Fixed thresholds, so freed blocks go back to the system and new large
    // ones are fresh pages: the resident figures then mean what they say.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // restart the high-water mark
    size_t rss0, peak0, rss1, peak1;
    ResidentMemory(rss0, peak0);
    ds::TableData t;
    Load(packet, t);
    ResidentMemory(rss1, peak1);
    MemoryFigures f{t.text_bytes(), rss1 - rss0, peak1 > rss0 ? peak1 - rss0 : 0, packet.size()};
    if (write(fds[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  const bool ok = read(fds[0], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ReportMemory() {
  const size_t rows = 1000000;
  const Register& r = RegisterOf(rows);
  std::printf("\nMemory of a loaded %zu-row table (goal: at most 3 times its text):\n", rows);
  for (int form : {DS_FORM_BINARY, DS_FORM_XML}) {
    MemoryFigures f{};
    if (!MeasureLoad(PacketOf(r, form), f)) {
      std::printf("  %s: measurement failed\n", form == DS_FORM_BINARY ? "binary" : "xml");
      continue;
    }
    const double text = static_cast<double>(f.text_bytes);
    std::printf("  from %-6s (%6.1f MB packet): text %.1f MB, table %.1f MB = %.2fx text, peak while reading %.1f MB = %.2fx text\n",
                form == DS_FORM_BINARY ? "binary" : "xml", f.packet / 1e6, text / 1e6, f.retained / 1e6,
                f.retained / text, f.peak / 1e6, f.peak / text);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReportMemory();
  return 0;
}

// What the grid costs over a register of a million rows, against the same
// grid over four rows in the same run. The grid asks the table only for the
// rows on its lines, so every counter `x_4rows` (the big grid's time over
// the small one's) should stay near 1.
//
//  - paint: the whole widget painted into an image.
//  - rows: Down then Up (two moves and their repaints).
//  - pages: PgDn then PgUp.
//  - thumb: the scroll bar's thumb let go at a random position, which moves
//    the current row there and centres it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ClientDataSet.h"
#include "Component.h"
#include "DBGrid.h"
#include "DataSource.h"
#include "EngineLibrary.h"

namespace {

using namespace cadastro;
using Clock = std::chrono::steady_clock;

std::vector<uint8_t> Register(size_t rows) {
  const EngineApi& api = EngineLibrary::Load();
  ds_table* t = api.ds_create();
  for (const char* name : {"Nome", "Emdereco", "Cidade"})
    api.ds_define_column(t, name, DS_TYPE_STRING, 20, DS_ATTR_UNNAMED);
  for (size_t i = 0; i < rows; ++i) {
    const std::string nome = "Cliente " + std::to_string(i);
    const std::string rua = "Rua " + std::to_string(i % 977);
    const std::string cidade = "Cidade " + std::to_string(i % 101);
    const ds_value v[3] = {{nome.data(), nome.size(), 0},
                           {rua.data(), rua.size(), 0},
                           {cidade.data(), cidade.size(), 0}};
    ds_row row;
    api.ds_insert(t, v, 3, &row);
  }
  unsigned char* bytes = nullptr;
  size_t length = 0;
  api.ds_render(t, &bytes, &length);
  std::vector<uint8_t> packet(bytes, bytes + length);
  api.ds_free(t, bytes);
  api.ds_destroy(t);
  return packet;
}

// A grid at the window's size over a table opened from `packet`, shown.
struct Rig {
  explicit Rig(const std::vector<uint8_t>& packet) {
    host = std::make_unique<QWidget>();
    host->resize(574, 207);
    owner = std::make_unique<TComponent>(nullptr);
    table = new TClientDataSet(owner.get());
    table->SetName("ClientDataSet1");
    source = new TDataSource(owner.get());
    source->SetDataSet(table);
    grid = new TDBGrid(owner.get());
    grid->SetBounds(8, 40, 545, 120);
    grid->SetParentWidget(host.get());
    grid->SetDataSource(source);
    table->SetData(packet);
    table->Open();
    host->show();
    (void)QTest::qWaitForWindowExposed(host.get());
    grid->Widget()->setFocus();
    image = QImage(grid->Widget()->size(), QImage::Format_ARGB32_Premultiplied);
  }
  ~Rig() {
    owner.reset();
    host.reset();
  }
  void Paint() { grid->Widget()->render(&image); }
  void Key(Qt::Key key) {
    QTest::keyClick(grid->Widget(), key);
    Paint();
  }
  void Thumb(int position) {
    QScrollBar* bar = grid->VerticalScrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(position);
    bar->setSliderDown(false);
    Paint();
  }

  std::unique_ptr<QWidget> host;
  std::unique_ptr<TComponent> owner;
  TClientDataSet* table = nullptr;
  TDataSource* source = nullptr;
  TDBGrid* grid = nullptr;
  QImage image;
};

// Made at first use, gone before the application object.
std::unique_ptr<Rig> big, small;

Rig& Big() {
  if (!big) big = std::make_unique<Rig>(Register(1000000));
  return *big;
}
Rig& Small() {
  if (!small) small = std::make_unique<Rig>(Register(4));
  return *small;
}

// Times `op` on the big grid (the benchmark's time) and on the small one;
// x_4rows is the first over the second.
void Compare(benchmark::State& state, const std::function<void(Rig&)>& op) {
  Rig& large = Big();
  Rig& little = Small();
  double bigSeconds = 0, smallSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    op(large);
    const double b = std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    op(little);
    smallSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    bigSeconds += b;
    state.SetIterationTime(b);
  }
  state.counters["x_4rows"] = smallSeconds > 0 ? bigSeconds / smallSeconds : 0;
}

void BM_Paint(benchmark::State& state) {
  Compare(state, [](Rig& rig) { rig.Paint(); });
}

void BM_Rows(benchmark::State& state) {
  Big().table->SetRecNo(500000);
  Small().table->SetRecNo(2);
  Compare(state, [](Rig& rig) {
    rig.Key(Qt::Key_Down);
    rig.Key(Qt::Key_Up);
  });
}

void BM_Pages(benchmark::State& state) {
  Big().table->SetRecNo(500000);
  Small().table->SetRecNo(2);
  Compare(state, [](Rig& rig) {
    rig.Key(Qt::Key_PageDown);
    rig.Key(Qt::Key_PageUp);
  });
}

void BM_Thumb(benchmark::State& state) {
  std::mt19937 random(7);
  Compare(state, [&random](Rig& rig) {
    const int rows = rig.table->RecordCount();
    rig.Thumb(2 + static_cast<int>(random() % static_cast<unsigned>(std::max(1, rows - 2))));
  });
}

BENCHMARK(BM_Paint)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rows)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pages)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Thumb)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  big.reset();
  small.reset();
  return 0;
}

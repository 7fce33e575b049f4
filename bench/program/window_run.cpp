// The register program as the benchmark runs it: main() of the real
// executable (the same lifecycle, window definition, table and shutdown),
// with a probe that notices the first painted frame and a scenario that then
// drives the window with real input events. Figures go to standard output.
//
//   window_run start|full      (in the folder that holds cadastro.xml)
#include <QByteArray>
#include <QTimer>
#include <cstring>

#include "Application.h"
#include "DBGrid.h"
#include "Form1.h"
#include "Measure.h"
#include "PaintProbe.h"
#include "Program.h"
#include "WindowScenario.h"

int main(int argc, char** argv) {
  const int64_t entered = bench::NowNs();
  bench::ReportTime("main_ns", entered);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const bool full = argc > 1 && std::strcmp(argv[1], "full") == 0;
  const bench::ScenarioKind kind = full ? bench::ScenarioKind::kFull : bench::ScenarioKind::kStartOnly;

  int64_t closeRequested = 0;
  // The scenario's word is the benchmark's, not an option of the program:
  // the program gets its name alone, as when it is started without options.
  const int status = cadastro::RunProgram(1, argv, [&](cadastro::TApplication& application) {
    application.Initialize();
    application.CreateForm(cadastro::Form1);
    bench::ReportTime("form_created_ns", bench::NowNs());
    bench::PaintProbe probe(cadastro::Form1->DBGrid1->Viewport(), cadastro::Form1->Widget());
    bench::WindowScenario scenario(*cadastro::Form1, kind);
    probe.OnFirstFrame([&](int64_t at) {
      bench::ReportTime("first_frame_ns", at);
      // The scenario runs from the loop, as the user's input would.
      QTimer::singleShot(0, [&] { closeRequested = scenario.Run(); });
    });
    application.Run();
  });
  const int64_t ended = bench::NowNs();
  if (closeRequested != 0) {
    bench::ReportTime("close_request_ns", closeRequested);
    bench::Report("close_ms", bench::MsBetween(closeRequested, ended));
  }
  bench::Report("hwm_kb", static_cast<double>(bench::PeakMemoryKb()));
  bench::Report("status", status);
  return status;
}

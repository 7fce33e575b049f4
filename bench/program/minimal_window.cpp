// The start-up floor: the least a Qt program can do to show a window of the
// register's size with a four-row grid painted in it. It prints the time of
// its first painted frame, as the register's benchmark run does, and quits;
// with --stay it stays open until its window is closed, for a benchmark that
// watches the screen from outside.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "Measure.h"
#include "PaintProbe.h"

namespace {

class FourRowGrid : public QWidget {
 public:
  explicit FourRowGrid(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    static const char* const kCells[5][3] = {
        {"Nome", "Emdereco", "Cidade"},
        {"Ana Paula Souza", "Rua das Flores, 120", "São Paulo"},
        {"Maria José Santos", "Rua XV de Novembro 8", "Curitiba"},
        {"Luísa Fernandes", "Rua Sete, 310", "Salvador"},
        {"João Carlos Lima", "Av. Brasil, 1750", "Niterói"},
    };
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const int lineHeight = fontMetrics().height() + 4;
    const int indicator = 12;
    const int column = (width() - indicator) / 3;
    for (int row = 0; row < 5; ++row) {
      const int y = row * lineHeight;
      if (row == 0) p.fillRect(0, 0, width(), lineHeight, palette().button());
      for (int c = 0; c < 3; ++c) {
        const QRect cell(indicator + c * column, y, column, lineHeight);
        p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(kCells[row][c]));
        p.drawLine(cell.topRight(), cell.bottomRight());
      }
      p.drawLine(0, y + lineHeight - 1, width(), y + lineHeight - 1);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  bench::ReportTime("main_ns", bench::NowNs());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool stay = QCoreApplication::arguments().contains(QStringLiteral("--stay"));
  QWidget window;
  window.setWindowTitle("Cadastro de Clientes");
  window.setGeometry(208, 209, 574, 207);
  auto* grid = new FourRowGrid(&window);
  grid->setGeometry(8, 40, 545, 120);
  window.winId();  // the window-system window exists before showing, as the register's does
  bench::PaintProbe probe(grid, &window);
  probe.OnFirstFrame([stay](int64_t at) {
    bench::ReportTime("first_frame_ns", at);
    if (!stay) QTimer::singleShot(0, [] { QApplication::quit(); });
  });
  window.show();
  const int status = app.exec();
  bench::Report("hwm_kb", static_cast<double>(bench::PeakMemoryKb()));
  return status;
}

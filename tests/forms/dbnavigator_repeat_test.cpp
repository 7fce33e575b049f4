// Prior and Next repeat while held. The pace is measured against the clock;
// the tests run it faster than the designed 400 / 100 ms and check only what
// no timer may violate (never early), so a slow machine cannot fail them.
#include <gtest/gtest.h>

#include <ostream>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include "DataLink.h"
#include "NavigatorFixture.h"

namespace cadastro {
namespace {

using test::ClientRow;
using test::NavigatorTest;

std::vector<ClientRow> Clients(int count) {
  std::vector<ClientRow> rows;
  for (int i = 0; i < count; ++i) rows.push_back({"Cliente " + std::to_string(i + 1), "Rua", "Lisboa"});
  return rows;
}

// When each move of the current row happened, in ms since Start().
class MoveClock : public TDataLink {
 public:
  void Start() {
    moves.clear();
    clock_.start();
  }
  qint64 Now() const { return clock_.elapsed(); }
  std::vector<qint64> moves;

 protected:
  void DataSetScrolled(int distance) override {
    if (distance != 0 && clock_.isValid()) moves.push_back(clock_.elapsed());
  }

 private:
  QElapsedTimer clock_;
};

// Runs the event loop until a timer at `intervalMs` has fired `periods`
// times: the navigator's own repeat timer had as many chances to fire,
// however slow the machine.
void RunForPeriods(int intervalMs, int periods) {
  int fired = 0;
  QTimer probe;
  probe.setInterval(intervalMs);
  QObject::connect(&probe, &QTimer::timeout, [&] { ++fired; });
  probe.start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired >= periods; }, 10000));
}

class NavigatorRepeatTest : public NavigatorTest {
 protected:
  void SetUp() override {
    clock_.SetDataSource(&Source());
  }
  // Presses the button now and keeps it down for `holdMs`, then releases it
  // over the button. Returns the number of moves seen while it was down.
  size_t Hold(TNavigateBtn button, int holdMs) {
    QWidget* widget = Nav().Button(button);
    bool released = false;
    size_t whileDown = 0;
    clock_.Start();
    QTest::mousePress(widget, Qt::LeftButton);
    QTimer::singleShot(holdMs, [&] {
      whileDown = clock_.moves.size();
      releasedAt_ = clock_.Now();
      QTest::mouseRelease(widget, Qt::LeftButton);
      released = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return released; }, 10000));
    return whileDown;
  }

  MoveClock clock_;
  qint64 releasedAt_ = 0;
};

TEST_F(NavigatorRepeatTest, DesignedPaceIsFourHundredThenOneHundredMs) {
  EXPECT_EQ(400, Nav().RepeatDelay());
  EXPECT_EQ(100, Nav().RepeatInterval());
}

TEST_F(NavigatorRepeatTest, AShortClickMovesOnceOnTheRelease) {
  Open(Clients(5));
  QTest::mousePress(Nav().Button(nbNext), Qt::LeftButton);
  EXPECT_EQ(1, Table().RecNo());
  QTest::mouseRelease(Nav().Button(nbNext), Qt::LeftButton);
  EXPECT_EQ(2, Table().RecNo());
}

struct HoldCase {
  const char* name;
  TNavigateBtn button;
  bool startAtEnd;
  int step;  // the direction the held button moves
};
void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class NavigatorHoldTest : public NavigatorRepeatTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(NavigatorHoldTest, RepeatsAfterTheDelayAtTheIntervalAndOnceMoreOnRelease) {
  const HoldCase& c = GetParam();
  constexpr int kDelay = 80, kInterval = 20, kRows = 40;
  Open(Clients(kRows));
  if (c.startAtEnd) Table().Last();
  const int start = Table().RecNo();
  Nav().SetRepeatTiming(kDelay, kInterval);

  const size_t whileDown = Hold(c.button, kDelay + 3 * kInterval + kInterval / 2);

  ASSERT_GE(whileDown, 1u);
  // No timer fires early: the first repetition not before the delay, the
  // next ones not closer than the interval, and so no more than fit.
  EXPECT_GE(clock_.moves[0], kDelay - 1);
  for (size_t i = 1; i < whileDown; ++i) EXPECT_GE(clock_.moves[i] - clock_.moves[i - 1], kInterval - 1) << i;
  EXPECT_LE(whileDown, size_t(1 + (releasedAt_ - kDelay) / kInterval));
  // The release adds exactly one move.
  EXPECT_EQ(whileDown + 1, clock_.moves.size());
  EXPECT_EQ(start + c.step * static_cast<int>(whileDown + 1), Table().RecNo());
}

INSTANTIATE_TEST_SUITE_P(Buttons, NavigatorHoldTest,
                         ::testing::Values(HoldCase{"Next", nbNext, false, +1},
                                           HoldCase{"Prior", nbPrior, true, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavigatorRepeatTest, OtherButtonsDoNotRepeat) {
  Open(Clients(5));
  Nav().SetRepeatTiming(20, 10);
  Nav().SetConfirmDelete(false);
  // Delete held for many repetition periods still deletes one row.
  Hold(nbDelete, 120);
  EXPECT_EQ(4, Table().RecordCount());
}

TEST_F(NavigatorRepeatTest, StopsAtTheLastRowWithEndOfTableSet) {
  Open(Clients(3));
  Nav().SetRepeatTiming(20, 10);
  QWidget* next = Nav().Button(nbNext);
  clock_.Start();
  QTest::mousePress(next, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Table().Eof(); }, 10000));
  // Next disabled itself: no more moves however long it is held, and its
  // release runs nothing.
  EXPECT_FALSE(Nav().ButtonEnabled(nbNext));
  RunForPeriods(10, 6);
  QTest::mouseRelease(next, Qt::LeftButton);
  EXPECT_EQ(2u, clock_.moves.size());
  EXPECT_EQ(3, Table().RecNo());
  EXPECT_EQ("First Prior Insert Delete Edit Refresh", Enabled());
}

TEST_F(NavigatorRepeatTest, NothingRepeatsWhileThePointerIsOffTheButton) {
  Open(Clients(10));
  Nav().SetRepeatTiming(20, 10);
  QWidget* next = Nav().Button(nbNext);
  const QPoint outside(next->width() / 2, next->height() + 40);
  QTest::mousePress(next, Qt::LeftButton);
  QTest::mouseMove(next, outside);
  clock_.Start();
  RunForPeriods(10, 10);
  QTest::mouseRelease(next, Qt::LeftButton, {}, outside);
  EXPECT_TRUE(clock_.moves.empty());
  EXPECT_EQ(1, Table().RecNo());
}

}  // namespace
}  // namespace cadastro

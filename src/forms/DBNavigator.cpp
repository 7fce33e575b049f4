#include "DBNavigator.h"

#include <QResizeEvent>
#include <QWidget>
#include <algorithm>

#include "ClientDataSet.h"
#include "ConfirmDialog.h"
#include "DataLink.h"
#include "DataSource.h"
#include "ExceptionGuard.h"
#include "NavigatorButton.h"

namespace cadastro {

namespace {

constexpr const char* kHints[kNavigateBtnCount] = {
    "First record", "Prior record", "Next record", "Last record", "Insert record",
    "Delete record", "Edit record",  "Post edit",   "Cancel edit", "Refresh data"};

// What the enabled state of the buttons depends on.
struct TableView {
  bool open = false;
  bool canModify = false;
  bool bof = true;
  bool eof = true;
  TDataSetState state = TDataSetState::dsInactive;
};

bool Allowed(TNavigateBtn button, const TableView& t) {
  if (!t.open) return false;
  const bool editing = t.state == TDataSetState::dsEdit || t.state == TDataSetState::dsInsert;
  switch (button) {
    case nbFirst:
    case nbPrior: return !t.bof;
    case nbNext:
    case nbLast: return !t.eof;
    case nbInsert:
    case nbRefresh: return t.canModify;
    // Both flags are set exactly when no row is visible.
    case nbDelete: return t.canModify && !(t.bof && t.eof);
    case nbEdit: return t.canModify && t.state == TDataSetState::dsBrowse;
    case nbPost:
    case nbCancel: return t.canModify && editing;
  }
  return false;
}

// The bar itself: the buttons share its width evenly, each as high as the bar,
// with no gaps between them.
class TNavigatorBar : public QWidget {
 public:
  TNavigatorBar() { setFocusPolicy(Qt::NoFocus); }

  void SetButtons(const std::array<TNavigatorButton*, kNavigateBtnCount>& buttons) {
    buttons_ = buttons;
    LayOut();
  }

  void LayOut() {
    const int w = width(), h = height();
    for (int i = 0; i < kNavigateBtnCount; ++i) {
      if (!buttons_[static_cast<size_t>(i)]) continue;
      // Edges by integer division: they meet exactly whatever the width.
      const int left = i * w / kNavigateBtnCount;
      const int right = (i + 1) * w / kNavigateBtnCount;
      buttons_[static_cast<size_t>(i)]->setGeometry(left, 0, right - left, h);
    }
  }

 protected:
  void resizeEvent(QResizeEvent*) override { LayOut(); }

 private:
  std::array<TNavigatorButton*, kNavigateBtnCount> buttons_{};
};

}  // namespace

// The navigator's view of its table: every relayed change re-evaluates the
// buttons. Only the navigator's own button commands change the table here.
class TDBNavigator::Link : public TDataLink {
 public:
  explicit Link(TDBNavigator& navigator) : navigator_(navigator) {}

 protected:
  void ActiveChanged() override { navigator_.UpdateButtons(); }
  void DataSetChanged(TRowsChange) override { navigator_.UpdateButtons(); }
  void DataSetScrolled(int) override { navigator_.UpdateButtons(); }
  void EditingChanged() override { navigator_.UpdateButtons(); }

 private:
  TDBNavigator& navigator_;
};

TDBNavigator::TDBNavigator(TComponent* owner)
    : TControl(owner), link_(std::make_unique<Link>(*this)) {
  auto* bar = new TNavigatorBar;
  bar->setObjectName("DBNavigator");
  for (int i = 0; i < kNavigateBtnCount; ++i) {
    const auto kind = static_cast<TNavigateBtn>(i);
    auto* button = new TNavigatorButton(kind, bar);
    button->setObjectName(QString::fromLatin1(kHints[i]));
    button->setAccessibleName(QString::fromLatin1(kHints[i]));
    button->SetRepeat(kind == nbPrior || kind == nbNext);
    button->SetRepeatTiming(repeatDelayMs_, repeatIntervalMs_);
    button->SetCommand([this, kind] { BtnClick(kind); });
    buttons_[static_cast<size_t>(i)] = button;
  }
  bar->SetButtons(buttons_);
  SetWidget(bar);
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
  // Unbind before the widgets go, so no relayed change reaches a half-gone bar.
  link_.reset();
}

TDataSource* TDBNavigator::DataSource() const { return link_->DataSource(); }

void TDBNavigator::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  UpdateButtons();
}

void TDBNavigator::Notification(TComponent* component, bool removing) {
  TControl::Notification(component, removing);
  if (removing && link_ && component == link_->DataSource()) SetDataSource(nullptr);
}

bool TDBNavigator::ButtonEnabled(TNavigateBtn button) const {
  return buttons_[button]->isEnabled();
}

QWidget* TDBNavigator::Button(TNavigateBtn button) const { return buttons_[button]; }

std::string TDBNavigator::Hint(TNavigateBtn button) { return kHints[button]; }

void TDBNavigator::SetRepeatTiming(int delayMs, int intervalMs) {
  repeatDelayMs_ = delayMs;
  repeatIntervalMs_ = intervalMs;
  for (auto* button : buttons_) button->SetRepeatTiming(delayMs, intervalMs);
}

void TDBNavigator::PlaceWidget() {
  QWidget* bar = Widget();
  if (!bar) return;
  QRect r = ScaledBounds();
  const int width = std::max(r.width(), kMinButtonWidth * kNavigateBtnCount);
  r.setWidth(width - width % kNavigateBtnCount);
  r.setHeight(std::max(r.height(), kMinButtonHeight));
  bar->setGeometry(r);
  // A hidden widget hears of its new size only when shown; the buttons are
  // placed now so that their geometry is right at once.
  static_cast<TNavigatorBar*>(bar)->LayOut();
}

void TDBNavigator::UpdateButtons() {
  TableView view;
  TClientDataSet* table = link_ ? link_->DataSet() : nullptr;
  if (table && link_->Active()) {
    view.open = true;
    view.canModify = table->CanModify();
    view.bof = table->Bof();
    view.eof = table->Eof();
    view.state = table->State();
  }
  for (int i = 0; i < kNavigateBtnCount; ++i) {
    if (buttons_[static_cast<size_t>(i)]) buttons_[static_cast<size_t>(i)]->setEnabled(Allowed(static_cast<TNavigateBtn>(i), view));
  }
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  if (!ButtonEnabled(button)) return;
  Guarded([&] { RunCommand(button); });
  // A command that failed half-way may still have changed the state (a
  // refresh posts before it fails); the relayed changes have normally
  // updated the buttons already, this makes sure of it.
  UpdateButtons();
}

void TDBNavigator::RunCommand(TNavigateBtn button) {
  TClientDataSet* table = link_->DataSet();
  if (!table) return;
  switch (button) {
    case nbFirst: table->First(); break;
    case nbPrior: table->Prior(); break;
    case nbNext: table->Next(); break;
    case nbLast: table->Last(); break;
    case nbInsert: table->Insert(); break;
    case nbDelete: {
      // The row is taken before the question: the rows may change while it
      // is open, and the deletion is for the row the user asked about.
      const TClientDataSet::TChosenRow chosen = table->ChosenRow();
      if (confirmDelete_ && !cadastro::ConfirmDelete()) return;
      table->Delete(chosen);
      break;
    }
    case nbEdit: table->Edit(); break;
    // The table's post first asks every data link for its pending text, so
    // what is typed in the grid's cell editor is stored with the row.
    case nbPost: table->Post(); break;
    case nbCancel: table->Cancel(); break;
    case nbRefresh: table->Refresh(); break;
  }
}

}  // namespace cadastro

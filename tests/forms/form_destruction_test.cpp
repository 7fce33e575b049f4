// The form's destruction order: the window hidden first, then its controls,
// the last created first, then its other components, the last created first;
// an error of a control's or a component's destruction travels on after all
// are gone. A control whose widget Qt deleted with its parent lets it be.
#include <gtest/gtest.h>

#include <QWidget>
#include <string>

#include "Exceptions.h"
#include "Control.h"
#include "Form.h"

namespace cadastro {
namespace {

std::string journal;

class TLoggedControl : public TControl {
 public:
  TLoggedControl(TComponent* owner, const char* name, TForm* form, bool fail = false)
      : TControl(owner), form_(form), fail_(fail) {
    SetName(name);
    SetWidget(new QWidget);
  }
  ~TLoggedControl() noexcept(false) override {
    journal += Name() + (form_->Widget()->isVisible() ? "(window shown) " : " ");
    if (fail_) throw EComponentError("Cannot destroy " + Name());
  }

 private:
  TForm* form_;
  bool fail_;
};

class TLoggedThing : public TComponent {
 public:
  TLoggedThing(TComponent* owner, const char* name, bool fail = false) : TComponent(owner), fail_(fail) {
    SetName(name);
  }
  ~TLoggedThing() noexcept(false) override {
    journal += Name() + " ";
    if (fail_) throw EFCreateError("Cannot create file cadastro.xml");
  }

 private:
  bool fail_;
};

// Components in the register window's creation order: three controls, then
// two non-visual ones, with a control created after them. The one named
// `failing` throws from its destructor.
TForm* MakeForm(const std::string& failing) {
  auto* form = new TForm(nullptr);
  new TLoggedControl(form, "Label1", form, failing == "Label1");
  new TLoggedControl(form, "DBGrid1", form, failing == "DBGrid1");
  new TLoggedThing(form, "DataSource1", failing == "DataSource1");
  new TLoggedThing(form, "ClientDataSet1", failing == "ClientDataSet1");
  new TLoggedControl(form, "Edit1", form, failing == "Edit1");
  form->Loaded();
  form->Show();
  return form;
}

TEST(FormDestruction, HidesThenDestroysEveryControlThenTheOtherComponentsAndPassesTheErrorOn) {
  struct Case {
    const char* failing;
    const char* error;  // "" for none
  };
  const Case cases[] = {
      {"", ""},
      {"ClientDataSet1", "Cannot create file cadastro.xml"},
      {"DBGrid1", "Cannot destroy DBGrid1"},
      {"Edit1", "Cannot destroy Edit1"},  // the first control to go
  };
  for (const Case& c : cases) {
    journal.clear();
    std::string error;
    try {
      delete MakeForm(c.failing);
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.error) << c.failing;
    EXPECT_EQ(journal, "Edit1 DBGrid1 Label1 ClientDataSet1 DataSource1 ") << c.failing;
  }
}

TEST(FormDestruction, AControlWhoseWidgetWentWithItsQtParentDoesNotDeleteItAgain) {
  auto* form = new TForm(nullptr);
  auto* control = new TLoggedControl(form, "Label1", form);
  auto* parent = new QWidget;
  control->SetParentWidget(parent);
  delete parent;  // deletes the control's widget with it
  EXPECT_EQ(control->Widget(), nullptr);
  journal.clear();
  delete form;
  EXPECT_EQ(journal, "Label1 ");
}

}  // namespace
}  // namespace cadastro

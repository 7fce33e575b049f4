// The form's destruction order: the window hidden first, then its controls,
// the last created first, then its other components, the last created first;
// an error of a component's destruction travels on after all are gone.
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
  TLoggedControl(TComponent* owner, const char* name, TForm* form) : TControl(owner), form_(form) {
    SetName(name);
    SetWidget(new QWidget);
  }
  ~TLoggedControl() override {
    journal += Name() + (form_->Widget()->isVisible() ? "(window shown) " : " ");
  }

 private:
  TForm* form_;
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
// two non-visual ones, with a control created after them.
TForm* MakeForm(bool tableFails) {
  auto* form = new TForm(nullptr);
  new TLoggedControl(form, "Label1", form);
  new TLoggedControl(form, "DBGrid1", form);
  new TLoggedThing(form, "DataSource1");
  new TLoggedThing(form, "ClientDataSet1", tableFails);
  new TLoggedControl(form, "Edit1", form);
  form->Loaded();
  form->Show();
  return form;
}

TEST(FormDestruction, HidesThenDestroysControlsThenTheOtherComponents) {
  journal.clear();
  delete MakeForm(false);
  EXPECT_EQ(journal, "Edit1 DBGrid1 Label1 ClientDataSet1 DataSource1 ");
}

TEST(FormDestruction, AFailingComponentsErrorLeavesTheDestructorAfterTheControlsAreGone) {
  journal.clear();
  TForm* form = MakeForm(true);
  try {
    delete form;
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message(), "Cannot create file cadastro.xml");
  }
  EXPECT_EQ(journal, "Edit1 DBGrid1 Label1 ClientDataSet1 DataSource1 ");
}

}  // namespace
}  // namespace cadastro

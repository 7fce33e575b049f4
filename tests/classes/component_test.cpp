// Ownership of components: owned components go last created first, siblings
// hear of each removal, names are unique per owner with case ignored, and an
// error raised while a component is destroyed travels out of its owner's
// destruction after the others are gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Component.h"
#include "Exceptions.h"

namespace cadastro {
namespace {

// Destructions and removal notices in the order they happen, shared by the pieces of a test.
std::vector<std::string> journal;

// Empties the journal as it reads it, so a second call in a row gives an empty string. The lines
// "~B" and "~A" come out as "~B ~A".
std::string Joined() {
  std::string out;
  for (const std::string& line : journal) out += (out.empty() ? "" : " ") + line;
  journal.clear();
  return out;
}

class TPiece : public TComponent {
 public:
  TPiece(TComponent* owner, const std::string& name, bool failOnDestroy = false)
      : TComponent(owner), failOnDestroy_(failOnDestroy) {
    SetName(name);
  }
  ~TPiece() noexcept(false) override {
    // Written before the throw below, so that a failing piece still leaves its trace. The "(not
    // marked)" tells a piece deleted directly from one its owner is destroying.
    journal.push_back("~" + Name() + (IsDestroying() ? "" : "(not marked)"));
    // Thrown even while unwinding: the owner must catch it and drop it.
    if (failOnDestroy_) throw EWriteError(Name() + " failed");
  }
  void Notification(TComponent* component, bool removing) override {
    if (removing) journal.push_back(Name() + " hears " + component->Name());
  }

 private:
  bool failOnDestroy_;
};

class ComponentTest : public ::testing::Test {
 protected:
  // Pieces that die at the end of a test write to the journal after its last check; clearing here
  // keeps those lines out of the next test.
  void SetUp() override { journal.clear(); }
};

TEST_F(ComponentTest, OwnedComponentsGoLastCreatedFirstAndSiblingsHearOfIt) {
  auto* form = new TComponent(nullptr);
  new TPiece(form, "A");
  new TPiece(form, "B");
  new TPiece(form, "C");
  delete form;
  // C, created last, goes first: A and B hear of it before its destructor runs, and C gets no
  // notice of its own removal. Then A alone hears of B, and nobody is left to hear of A.
  EXPECT_EQ(Joined(), "A hears C B hears C ~C A hears B ~B ~A");
}

TEST_F(ComponentTest, DeletingOneComponentRemovesItFromItsOwner) {
  TComponent form(nullptr);
  auto* a = new TPiece(&form, "A");
  auto* b = new TPiece(&form, "B");
  delete a;
  // The order is the reverse of an owner's destruction: the piece's own destructor body runs
  // first, and B hears of it afterwards, while A's name can still be read.
  EXPECT_EQ(Joined(), "~A(not marked) B hears A");
  ASSERT_EQ(form.Components().size(), 1u);
  EXPECT_EQ(form.Components()[0], b);
  EXPECT_EQ(form.FindComponent("a"), nullptr);
  EXPECT_EQ(form.FindComponent("b"), b);
}

TEST_F(ComponentTest, NamesAreUniqueAmongTheOwnersComponentsCaseIgnored) {
  TComponent form(nullptr);
  // Pieces on the stack must be declared after their owner: they are then destroyed before it and
  // have left it by the time it deletes what it owns.
  TPiece first(&form, "DataSource1");
  TPiece second(&form, "Other");
  try {
    second.SetName("DATASOURCE1");
    FAIL() << "no error";
  } catch (const EComponentError& e) {
    EXPECT_STREQ(e.what(), "A component named DATASOURCE1 already exists");
  }
  // A refused name leaves the old one in place.
  EXPECT_EQ(second.Name(), "Other");
  first.SetName("datasource1");  // its own name again, in another case
  EXPECT_EQ(form.FindComponent("DataSource1"), &first);
  Joined();
}

TEST_F(ComponentTest, AFailingDestructionTravelsOutAfterTheOthersAreDestroyed) {
  auto* form = new TComponent(nullptr);
  new TPiece(form, "DataSource1");
  new TPiece(form, "ClientDataSet1", /*failOnDestroy=*/true);
  new TPiece(form, "Edit1");
  try {
    delete form;
    FAIL() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "ClientDataSet1 failed");
  }
  // ClientDataSet1 throws midway, yet "~DataSource1" still follows: the error is held until the
  // remaining component is gone, and only then leaves `delete form`.
  EXPECT_EQ(Joined(),
            "DataSource1 hears Edit1 ClientDataSet1 hears Edit1 ~Edit1 "
            "DataSource1 hears ClientDataSet1 ~ClientDataSet1 ~DataSource1");
}

// The form is destroyed while "first error" unwinds the stack. A second exception escaping its
// destructor then would end the program, so the piece's error has to be swallowed; the journal
// shows that its destructor did run.
TEST_F(ComponentTest, AFailingDestructionDuringUnwindingIsDropped) {
  try {
    TComponent form(nullptr);
    new TPiece(&form, "ClientDataSet1", /*failOnDestroy=*/true);
    throw EAbort("first error");
  } catch (const EAbort& e) {
    EXPECT_STREQ(e.what(), "first error");
  }
  EXPECT_EQ(Joined(), "~ClientDataSet1");
}

TEST_F(ComponentTest, LoadedClearsTheLoadingMark) {
  TComponent c(nullptr);
  c.BeginLoading();
  // Without this check the last one would also pass if BeginLoading did nothing.
  EXPECT_TRUE(c.IsLoading());
  c.Loaded();
  EXPECT_FALSE(c.IsLoading());
}

TEST(Exceptions, TableErrorsCarryTheTableNameAndEachKindItsClassName) {
  EDatabaseError e = EDatabaseError::ForComponent("ClientDataSet1", "Dataset not in edit or insert mode");
  EXPECT_STREQ(e.what(), "ClientDataSet1: Dataset not in edit or insert mode");
  EXPECT_STREQ(e.ClassName(), "EDatabaseError");
  EXPECT_NE(e.Address(), nullptr);
  EDBClient engine("bad packet", 2);
  EXPECT_STREQ(engine.ClassName(), "EDBClient");
  // The code is kept apart from the message and comes back as it was given.
  EXPECT_EQ(engine.ErrorCode(), 2);
  EXPECT_STREQ(EFCreateError("x").ClassName(), "EFCreateError");
}

}  // namespace
}  // namespace cadastro

// What the reader refuses, and what it says: every error names the class,
// property, handler, reference or place at fault, and none of them lets the
// loading complete.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ClassRegistry.h"
#include "FormReader.h"

namespace cadastro {
namespace {

// Feeds definitions with one fault each to ReadComponent and compares the complete text of the
// error it raises. MakeRegistry supplies a root class, TBox, and a child class, TPart, whose
// setters mostly just convert the value, so that a conversion error has nothing else to hide
// behind. Both classes count their Loaded() calls in this shared counter, so a test must set it to
// zero before reading. The last test turns to an exception that a component raises itself, after
// reading has succeeded.
int loadedCount = 0;

class TPart : public TComponent {
 public:
  explicit TPart(TComponent* owner) : TComponent(owner) {}
  const char* ClassName() const override { return "TPart"; }
  void Loaded() override {
    TComponent::Loaded();
    ++loadedCount;
    // The count goes up before the throw, so a part that fails here is still counted.
    if (failOnLoad) throw EDatabaseError("Error loading libdsengine.so");
  }
  // Set by the property of the same name while the text is read and looked at only in Loaded(),
  // which places the failure after the whole definition was accepted.
  bool failOnLoad = false;
};

class TBox : public TComponent {
 public:
  TBox() : TComponent(nullptr) {}
  const char* ClassName() const override { return "TBox"; }
  void Loaded() override {
    TComponent::Loaded();
    ++loadedCount;
  }
  // Click has the signature that OnClick is registered with. Pick takes an int instead, so a
  // definition can name a handler that exists and still does not fit.
  void Click(TComponent*) {}
  void Pick(int) {}
};

TClassRegistry MakeRegistry() {
  TClassRegistry r;
  // No factory is given for TBox, because the root is constructed by the test and handed to
  // ReadComponent.
  r.RegisterClass("TBox", "", nullptr);
  r.RegisterClass("TPart", "", [](TComponent* owner) { return new TPart(owner); });
  // The converted integer is dropped; the call matters for the error it raises on a string or on
  // 4294967296.
  r.Property<TPart>("TPart", "Count", [](TPart&, const TPropertyValue& v) { v.AsInteger(); });
  r.Property<TPart>("TPart", "Data", [](TPart&, const TPropertyValue& v) { v.AsCountedBinary(); });
  r.Property<TPart>("TPart", "FailOnLoad",
                    [](TPart& p, const TPropertyValue& v) { p.failOnLoad = v.AsBoolean(); });
  // The setter does nothing, since the type parameters alone decide the case: B is a TBox, so it
  // cannot be passed as a TPart.
  r.Reference<TPart, TPart>("TPart", "Partner", [](TPart&, TPart*) {});
  r.Event<TPart, void(TComponent*)>("TPart", "OnClick", [](TPart&, std::function<void(TComponent*)>) {});
  r.Handler("TBox", "Click", &TBox::Click);
  r.Handler("TBox", "Pick", &TBox::Pick);
  return r;
}

struct BadDefinition {
  const char* what;
  const char* text;
  const char* message;  // the whole message of the EReadError
};

const BadDefinition kBad[] = {
    {"unknown class", "object B: TBox\n object A: TNothing\n end\nend\n",
     "t.form line 2: Class TNothing not found"},
    {"unknown property", "object B: TBox\n object A: TPart\n  Colour = clRed\n end\nend\n",
     "t.form line 3: Property A.Colour does not exist (class TPart)"},
    {"unknown property of the root", "object B: TBox\n Count = 1\nend\n",
     "t.form line 2: Property B.Count does not exist (class TBox)"},
    {"unknown handler", "object B: TBox\n object A: TPart\n  OnClick = Clack\n end\nend\n",
     "t.form line 3: Handler Clack for A.OnClick not found in TBox"},
    {"handler of another signature", "object B: TBox\n object A: TPart\n  OnClick = Pick\n end\nend\n",
     "t.form line 3: Error reading A.OnClick: Invalid property value: the handler does not fit OnClick"},
    {"unknown reference", "object B: TBox\n object A: TPart\n  Partner = Nobody\n end\nend\n",
     "t.form line 3: Component Nobody not found (referenced by A.Partner)"},
    {"reference to a component of another class",
     "object B: TBox\n object A: TPart\n  Partner = B\n end\nend\n",
     "t.form line 3: Error reading A.Partner: Invalid property value: B (TBox) cannot be the Partner of A"},
    {"definition of another class", "object B: TOther\nend\n",
     "t.form line 1: the definition is of class TOther, not TBox"},
    {"value of another kind", "object B: TBox\n object A: TPart\n  Count = '1'\n end\nend\n",
     "t.form line 3: Error reading A.Count: Invalid property value: integer expected, string found"},
    {"integer out of range", "object B: TBox\n object A: TPart\n  Count = 4294967296\n end\nend\n",
     "t.form line 3: Error reading A.Count: Invalid property value: 4294967296 is out of range"},
    {"byte count larger than the data", "object B: TBox\n object A: TPart\n  Data = {05000000 0102}\n end\nend\n",
     "t.form line 3: Error reading A.Data: Invalid binary data: the count says 5 bytes, 2 follow"},
    {"byte count smaller than the data", "object B: TBox\n object A: TPart\n  Data = {01000000 0102}\n end\nend\n",
     "t.form line 3: Error reading A.Data: Invalid binary data: the count says 1 bytes, 2 follow"},
    {"no byte count", "object B: TBox\n object A: TPart\n  Data = {0102}\n end\nend\n",
     "t.form line 3: Error reading A.Data: Invalid binary data: 2 bytes, too short for the 4-byte count"},
    {"duplicate name", "object B: TBox\n object A: TPart\n end\n object a: TPart\n end\nend\n",
     "t.form line 4: A component named a already exists"},
    {"nested component", "object B: TBox\n object A: TPart\n  object C: TPart\n  end\n end\nend\n",
     "t.form line 3: component A cannot own components"},
    {"missing end", "object B: TBox\n object A: TPart\n end\n",
     "t.form line 4: 'end' expected before the end of the text"},
    {"unterminated string", "object B: TBox\n object A: TPart\n  Count = 'abc\n end\nend\n",
     "t.form line 3: unterminated string"},
    {"odd number of hex digits", "object B: TBox\n object A: TPart\n  Data = {123}\n end\nend\n",
     "t.form line 3: odd number of hex digits in binary data"},
    {"bad character in binary data", "object B: TBox\n object A: TPart\n  Data = {12 3G}\n end\nend\n",
     "t.form line 3: invalid character 'G' in binary data"},
    {"missing equals sign", "object B: TBox\n object A: TPart\n  Count 1\n end\nend\n",
     "t.form line 3: '=' expected"},
    {"text after the definition", "object B: TBox\nend\nobject C: TBox\nend\n",
     "t.form line 3: text after the end of the definition"},
    {"unterminated set", "object B: TBox\n object A: TPart\n  Count = [a, b\n end\nend\n",
     "t.form line 4: ',' expected"},
};

TEST(ReaderErrors, EachBadDefinitionIsRefusedWithAMessageNamingTheFault) {
  const TClassRegistry registry = MakeRegistry();
  for (const BadDefinition& bad : kBad) {
    SCOPED_TRACE(bad.what);
    // Reset for each definition, so that a count left by one cannot fail the next.
    loadedCount = 0;
    TBox root;
    try {
      ReadComponent(root, bad.text, "t.form", registry);
      // Not a fatal failure, so the remaining definitions are still tried.
      ADD_FAILURE() << "no error";
    } catch (const EReadError& error) {
      EXPECT_EQ(error.Message(), bad.message);
    }
    // The root counts its own Loaded() too, so zero means that neither it nor a part was
    // completed.
    EXPECT_EQ(loadedCount, 0) << "loading completed after an error";
  }
}

TEST(ReaderErrors, AnErrorOfAComponentsOwnPassesUnchangedAndLeavesItOwned) {
  const TClassRegistry registry = MakeRegistry();
  loadedCount = 0;
  // Declared outside the try block so that it outlives the exception and its components can be
  // counted afterwards.
  TBox root;
  try {
    ReadComponent(root,
                  "object B: TBox\n object A: TPart\n  FailOnLoad = True\n end\n"
                  " object C: TPart\n end\nend\n",
                  "t.form", registry);
    ADD_FAILURE() << "no error";
  } catch (const EReadError&) {
    // Reaching this handler would mean the reader had replaced the component's own exception with
    // one of its own.
    ADD_FAILURE() << "wrapped as a reader error";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(error.Message(), "Error loading libdsengine.so");
  }
  // The root and A completed; C, after the failure, did not.
  EXPECT_EQ(loadedCount, 2);
  // A, which threw, and C, which was never completed, both remain in the root's list.
  EXPECT_EQ(root.Components().size(), 2u);
}

}  // namespace
}  // namespace cadastro

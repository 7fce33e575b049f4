// The reader builds a definition in the right order: components created and
// given their properties one by one, handlers wired as read, references
// resolved only after every component exists, then Loaded() in definition
// order. A small registry of recording classes makes the order visible as one
// log.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ClassRegistry.h"
#include "FormReader.h"

namespace cadastro {
namespace {

// Records in one shared list what the reader does to a few small classes, then compares the list
// with the expected order. The factory, setters and handler that MakeRegistry registers append to
// this journal, as do the Loaded() overrides and Ping. Joined() turns it into a text with one line
// per event, so a wrong order shows as a plain text difference. The journal is global, hence the
// fixture empties it before each test.
std::vector<std::string> journal;

std::string Joined() {
  std::string out;
  for (const std::string& line : journal) out += line + "\n";
  return out;
}

class TThing : public TComponent {
 public:
  explicit TThing(TComponent* owner) : TComponent(owner) {}
  const char* ClassName() const override { return "TThing"; }
  void Loaded() override {
    TComponent::Loaded();
    // Naming the partner here proves that the reference was already set when Loaded() ran.
    journal.push_back("loaded " + Name() + (partner ? " partner=" + partner->Name() : ""));
  }
  TThing* partner = nullptr;
  std::function<void(TComponent*)> onPing;
};

class TRoot : public TComponent {
 public:
  TRoot() : TComponent(nullptr) {}
  const char* ClassName() const override { return "TRoot"; }
  void Loaded() override {
    TComponent::Loaded();
    journal.push_back("loaded " + Name());
  }
  void Ping(TComponent* sender) { journal.push_back("ping from " + sender->Name()); }
  TThing* First = nullptr;
};

TClassRegistry MakeRegistry() {
  TClassRegistry r;
  r.RegisterClass("TRoot", "", nullptr);
  // The factory receives nothing but the owner, so its journal line cannot say which component is
  // being made.
  r.RegisterClass("TThing", "", [](TComponent* owner) {
    journal.push_back("create");
    return new TThing(owner);
  });
  // Adds a suffix when a setter runs on a component that is not loading. No expected text contains
  // that suffix, so every logged setter is also checked for running during loading.
  auto record = [](TComponent& c, const std::string& what) {
    journal.push_back(c.Name() + "." + what + (c.IsLoading() ? "" : " (not loading)"));
  };
  r.Property<TRoot>("TRoot", "Caption", [record](TRoot& c, const TPropertyValue& v) {
    record(c, "Caption=" + v.AsString());
  });
  r.Property<TThing>("TThing", "Count", [record](TThing& c, const TPropertyValue& v) {
    record(c, "Count=" + std::to_string(v.AsInteger()));
  });
  r.Property<TThing>("TThing", "Flag", [record](TThing& c, const TPropertyValue& v) {
    record(c, std::string("Flag=") + (v.AsBoolean() ? "yes" : "no"));
  });
  r.Property<TThing>("TThing", "Mode", [record](TThing& c, const TPropertyValue& v) {
    record(c, "Mode=" + v.AsIdentifier());
  });
  r.Property<TThing>("TThing", "Options", [record](TThing& c, const TPropertyValue& v) {
    std::string s;
    for (const std::string& m : v.AsSet()) s += (s.empty() ? "" : ",") + m;
    record(c, "Options=[" + s + "]");
  });
  // The dotted name is registered as one property; there is no separate Font object behind it.
  r.Property<TThing>("TThing", "Font.Height", [record](TThing& c, const TPropertyValue& v) {
    record(c, "Font.Height=" + std::to_string(v.AsInteger()));
  });
  r.Property<TThing>("TThing", "Data", [record](TThing& c, const TPropertyValue& v) {
    std::string s;
    // Bytes are written in decimal, each followed by a space, and without the leading count:
    // {03000000 01 0a FF} becomes "1 10 255 ".
    for (uint8_t b : v.AsCountedBinary()) s += std::to_string(b) + " ";
    record(c, "Data=" + s);
  });
  r.Property<TThing>("TThing", "Columns", [record](TThing& c, const TPropertyValue& v) {
    std::string s;
    for (const TPropertyItem& item : v.AsItems())
      for (const auto& [name, value] : item.Properties) s += name + ":" + value.AsString() + " ";
    record(c, "Columns=" + s);
  });
  r.Reference<TThing, TThing>("TThing", "Partner", [record](TThing& c, TThing* target) {
    // Stored as well as logged, because Loaded() later prints the partner's name.
    c.partner = target;
    record(c, "Partner=" + target->Name());
  });
  r.Event<TThing, void(TComponent*)>("TThing", "OnPing",
                                     [record](TThing& c, std::function<void(TComponent*)> h) {
                                       c.onPing = std::move(h);
                                       record(c, "OnPing");
                                     });
  r.Handler("TRoot", "Ping", &TRoot::Ping);
  // Ties the member to the component of that name, which the test checks by comparing root.First
  // with the first owned component.
  r.Field("TRoot", "First", &TRoot::First);
  return r;
}

class ReaderLoading : public ::testing::Test {
 protected:
  // The registry member is built before SetUp runs, but registering writes nothing to the journal.
  void SetUp() override { journal.clear(); }
  TClassRegistry registry = MakeRegistry();
};

TEST_F(ReaderLoading, CreatesSetsResolvesThenCompletesInDefinitionOrder) {
  // First refers to Second before Second exists, and the binary value runs over two lines. The
  // doubled quote in the caption stands for a single one.
  const char* text = R"(// a comment line
object Root1: TRoot
  Caption = 'It''s a root'   // trailing comment
  object First: TThing
    Count = -12
    Partner = Second          // a component defined later
    OnPing = Ping
  end
  object Second: TThing
    Flag = True
    Mode = mdFast
    Options = [opA, opB]
    Font.Height = 11
    Data = {03000000 01 0a
            FF}
    Columns = <
      item
        Name = 'Nome'
      end
      item
        Name = 'São João'
      end>
  end
end
)";
  TRoot root;
  ReadComponent(root, text, "t.form", registry);
  // Partner is the second property of First in the text, yet its line comes after the last
  // property of Second. OnPing keeps its place, as handlers need no other component.
  EXPECT_EQ(Joined(),
            "Root1.Caption=It's a root\n"
            "create\n"
            "First.Count=-12\n"
            "First.OnPing\n"
            "create\n"
            "Second.Flag=yes\n"
            "Second.Mode=mdFast\n"
            "Second.Options=[opA,opB]\n"
            "Second.Font.Height=11\n"
            "Second.Data=1 10 255 \n"
            "Second.Columns=Name:Nome Name:São João \n"
            "First.Partner=Second\n"
            "loaded Root1\n"
            "loaded First partner=Second\n"
            "loaded Second\n");
  ASSERT_EQ(root.Components().size(), 2u);
  ASSERT_EQ(root.First, root.Components()[0]);
  EXPECT_FALSE(root.First->IsLoading());

  // Emptied so that the next comparison sees nothing but the call of the handler.
  journal.clear();
  // Calls the stored function as an event would be fired; the answer shows that it reaches the
  // root's Ping with the right sender.
  root.First->onPing(root.First);
  EXPECT_EQ(Joined(), "ping from First\n");
}

TEST_F(ReaderLoading, NamesAreMatchedWithCaseIgnored) {
  TRoot root;
  ReadComponent(root,
                "object R: troot\n object A: tthing\n count = 1\n end\n"
                " object B: TThing\n PARTNER = a\n onping = PING\n end\nend\n",
                "t.form", registry);
  // The setters log fixed spellings, while component names are kept as the definition introduced
  // them: `PARTNER = a` finds the component declared as A and logs "A".
  EXPECT_EQ(Joined(),
            "create\nA.Count=1\ncreate\nB.OnPing\nB.Partner=A\n"
            "loaded R\nloaded A\nloaded B partner=A\n");
}

}  // namespace
}  // namespace cadastro

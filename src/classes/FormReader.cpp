// The reader parses the whole definition into a small tree first, so that a
// malformed text is refused before any component exists, and then builds the
// components from the tree in definition order.
#include "FormReader.h"

#include <strings.h>

#include <cctype>
#include <utility>
#include <vector>

#include "Exceptions.h"

namespace cadastro {

namespace {

struct PropertyNode {
  std::string Name;
  TPropertyValue Value;
  int Line;
};

struct ObjectNode {
  std::string Name;
  std::string ClassName;
  int Line = 0;
  std::vector<PropertyNode> Properties;
  std::vector<ObjectNode> Children;
};

bool Same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// ---- Parsing ----

class Parser {
 public:
  Parser(const std::string& text, std::string source) : text_(text), source_(std::move(source)) {}

  ObjectNode ParseDefinition() {
    ObjectNode root = ParseObject();
    SkipBlanks();
    if (pos_ < text_.size()) Fail("text after the end of the definition");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw EReadError(source_ + " line " + std::to_string(line_) + ": " + what);
  }

  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  char Peek() {
    SkipBlanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  void Expect(char c) {
    if (Peek() != c) Fail(std::string("'") + c + "' expected");
    ++pos_;
  }

  static bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool IdentPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  // An identifier; with `dotted`, also a qualified name such as Font.Height.
  std::string Identifier(const char* what, bool dotted = false) {
    if (!IdentStart(Peek())) Fail(std::string(what) + " expected");
    const size_t start = pos_;
    for (;;) {
      while (pos_ < text_.size() && IdentPart(text_[pos_])) ++pos_;
      if (dotted && pos_ + 1 < text_.size() && text_[pos_] == '.' && IdentStart(text_[pos_ + 1])) {
        ++pos_;
        continue;
      }
      break;
    }
    return text_.substr(start, pos_ - start);
  }

  bool AtWord(const char* word) {
    if (!IdentStart(Peek())) return false;
    size_t end = pos_;
    while (end < text_.size() && IdentPart(text_[end])) ++end;
    return text_.compare(pos_, end - pos_, word) == 0 && end - pos_ == std::char_traits<char>::length(word);
  }

  void Word(const char* word) {
    if (!AtWord(word)) Fail(std::string("'") + word + "' expected");
    pos_ += std::char_traits<char>::length(word);
  }

  ObjectNode ParseObject() {
    ObjectNode node;
    Word("object");
    node.Line = line_;
    node.Name = Identifier("component name");
    Expect(':');
    node.ClassName = Identifier("class name");
    for (;;) {
      if (Peek() == '\0') Fail("'end' expected before the end of the text");
      if (AtWord("end")) {
        Word("end");
        return node;
      }
      if (AtWord("object")) {
        node.Children.push_back(ParseObject());
      } else {
        node.Properties.push_back(ParseProperty());
      }
    }
  }

  PropertyNode ParseProperty() {
    SkipBlanks();
    const int line = line_;
    std::string name = Identifier("property name", true);
    Expect('=');
    return PropertyNode{std::move(name), ParseValue(), line};
  }

  TPropertyValue ParseValue() {
    const char c = Peek();
    if (c == '\'') return TPropertyValue::String(QuotedString());
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return TPropertyValue::Integer(Number());
    if (c == '[') return TPropertyValue::Set(SetMembers());
    if (c == '{') return TPropertyValue::Binary(HexBytes());
    if (c == '<') return TPropertyValue::Items(ItemList());
    if (IdentStart(c)) {
      std::string word = Identifier("value");
      if (Same(word, "True")) return TPropertyValue::Boolean(true);
      if (Same(word, "False")) return TPropertyValue::Boolean(false);
      return TPropertyValue::Identifier(std::move(word));
    }
    Fail("property value expected");
  }

  std::string QuotedString() {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
      if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("unterminated string");
      const char c = text_[pos_++];
      if (c != '\'') {
        out += c;
      } else if (pos_ < text_.size() && text_[pos_] == '\'') {
        out += '\'';
        ++pos_;
      } else {
        return out;
      }
    }
  }

  int64_t Number() {
    bool negative = false;
    if (text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_])))
      Fail("digit expected");
    int64_t value = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      if (value > (INT64_MAX - 9) / 10) Fail("number too large");
      value = value * 10 + (text_[pos_++] - '0');
    }
    if (pos_ < text_.size() && IdentPart(text_[pos_])) Fail("invalid number");
    return negative ? -value : value;
  }

  std::vector<std::string> SetMembers() {
    Expect('[');
    std::vector<std::string> members;
    if (Peek() == ']') {
      ++pos_;
      return members;
    }
    for (;;) {
      members.push_back(Identifier("set member"));
      if (Peek() == ']') {
        ++pos_;
        return members;
      }
      Expect(',');
    }
  }

  std::vector<uint8_t> HexBytes() {
    Expect('{');
    std::vector<uint8_t> bytes;
    int high = -1;
    for (;;) {
      const char c = Peek();
      if (c == '}') break;
      if (c == '\0') Fail("'}' expected");
      int digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else Fail(std::string("invalid character '") + c + "' in binary data");
      ++pos_;
      if (high < 0) {
        high = digit;
      } else {
        bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
        high = -1;
      }
    }
    if (high >= 0) Fail("odd number of hex digits in binary data");
    ++pos_;
    return bytes;
  }

  std::vector<TPropertyItem> ItemList() {
    Expect('<');
    std::vector<TPropertyItem> items;
    while (Peek() != '>') {
      TPropertyItem item;
      Word("item");
      item.Line = line_;
      while (!AtWord("end")) {
        if (Peek() == '\0') Fail("'end' expected");
        PropertyNode p = ParseProperty();
        item.Properties.emplace_back(std::move(p.Name), std::move(p.Value));
      }
      Word("end");
      items.push_back(std::move(item));
    }
    ++pos_;
    return items;
  }

  const std::string& text_;
  std::string source_;
  size_t pos_ = 0;
  int line_ = 1;
};

// ---- Building the components ----

struct Fixup {
  TComponent* Component;
  const TClassRegistry::Member* Member;
  std::string Property;
  std::string Target;
  int Line;
};

class Builder {
 public:
  Builder(TComponent& root, const TClassRegistry& registry, std::string source)
      : root_(root), registry_(registry), source_(std::move(source)) {}

  void Build(const ObjectNode& top) {
    if (!Same(top.ClassName, root_.ClassName()))
      Fail(top.Line, "the definition is of class " + top.ClassName + ", not " + root_.ClassName());
    rootClass_ = root_.ClassName();
    root_.BeginLoading();
    Rename(root_, top);
    SetProperties(root_, rootClass_, top.Properties);

    std::vector<TComponent*> created;
    for (const ObjectNode& child : top.Children) {
      if (!child.Children.empty())
        Fail(child.Children.front().Line, "component " + child.Name + " cannot own components");
      TComponent* component = Create(child);
      created.push_back(component);
      SetProperties(*component, child.ClassName, child.Properties);
    }

    for (const Fixup& f : fixups_) {
      TComponent* target = Same(f.Target, root_.Name()) ? &root_ : root_.FindComponent(f.Target);
      if (!target)
        Fail(f.Line, "Component " + f.Target + " not found (referenced by " + f.Component->Name() +
                         "." + f.Property + ")");
      Guard(f.Line, *f.Component, f.Property, [&] { f.Member->SetReference(*f.Component, target); });
    }

    root_.Loaded();
    for (TComponent* component : created) component->Loaded();
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw EReadError(source_ + " line " + std::to_string(line) + ": " + what);
  }

  // Adds the place to a reader error raised by a setter; other errors are
  // the component's own and pass unchanged.
  template <class Action>
  void Guard(int line, const TComponent& component, const std::string& property, Action action) {
    try {
      action();
    } catch (const EReadError& error) {
      Fail(line, "Error reading " + component.Name() + "." + property + ": " + error.Message());
    }
  }

  void Rename(TComponent& component, const ObjectNode& node) {
    try {
      component.SetName(node.Name);
    } catch (const EComponentError& error) {
      Fail(node.Line, error.Message());
    }
  }

  TComponent* Create(const ObjectNode& node) {
    TComponent* component;
    try {
      component = registry_.Create(node.ClassName, &root_);
    } catch (const EReadError& error) {
      Fail(node.Line, error.Message());
    }
    component->BeginLoading();
    Rename(*component, node);
    if (const TClassRegistry::FieldSetter* field = registry_.FindField(rootClass_, node.Name))
      Guard(node.Line, *component, "(field)", [&] { (*field)(root_, *component); });
    return component;
  }

  void SetProperties(TComponent& component, const std::string& cls,
                     const std::vector<PropertyNode>& properties) {
    for (const PropertyNode& p : properties) {
      const TClassRegistry::Member* member = registry_.FindMember(cls, p.Name);
      if (!member)
        Fail(p.Line, "Property " + component.Name() + "." + p.Name + " does not exist (class " + cls + ")");
      switch (member->Kind) {
        case TClassRegistry::MemberKind::Value:
          Guard(p.Line, component, p.Name, [&] { member->SetValue(component, p.Value); });
          break;
        case TClassRegistry::MemberKind::Reference:
          fixups_.push_back(Fixup{&component, member, p.Name, NameIn(component, p), p.Line});
          break;
        case TClassRegistry::MemberKind::Event: {
          const std::string handler = NameIn(component, p);
          const TClassRegistry::HandlerBinder* binder = registry_.FindHandler(rootClass_, handler);
          if (!binder)
            Fail(p.Line, "Handler " + handler + " for " + component.Name() + "." + p.Name +
                             " not found in " + rootClass_);
          Guard(p.Line, component, p.Name, [&] { member->SetEvent(component, (*binder)(root_)); });
          break;
        }
      }
    }
  }

  // The component or handler name a reference or event property holds.
  std::string NameIn(const TComponent& component, const PropertyNode& p) {
    std::string name;
    Guard(p.Line, component, p.Name, [&] { name = p.Value.AsIdentifier(); });
    return name;
  }

  TComponent& root_;
  const TClassRegistry& registry_;
  std::string source_;
  std::string rootClass_;
  std::vector<Fixup> fixups_;
};

}  // namespace

void ReadComponent(TComponent& root, const std::string& text, const std::string& sourceName,
                   const TClassRegistry& registry) {
  const ObjectNode top = Parser(text, sourceName).ParseDefinition();
  Builder(root, registry, sourceName).Build(top);
}

}  // namespace cadastro

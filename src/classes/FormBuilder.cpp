// Building the components of a parsed window definition: the root first,
// then each owned component with its properties, references resolved once
// every component exists, and Loaded() last, in definition order.
#include "FormBuilder.h"

#include <utility>
#include <vector>

#include "Exceptions.h"

namespace cadastro {

namespace {

// A reference property waiting for its target. It is queued because a definition may name a
// component that appears further down, and it keeps the line so that a late failure still points
// at the right place.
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
    if (!SameName(top.ClassName, root_.ClassName()))
      Fail(top.Line, "the definition is of class " + top.ClassName + ", not " + root_.ClassName());
    // The root's own spelling of its class, not the definition's, is the key for the later field
    // and handler lookups.
    rootClass_ = root_.ClassName();
    root_.BeginLoading();
    // Naming comes before the properties because their error messages and the reference lookup
    // below both use the root's name.
    Rename(root_, top);
    SetProperties(root_, rootClass_, top.Properties);

    std::vector<TComponent*> created;
    for (const ObjectNode& child : top.Children) {
      // Only one level of ownership is built. The parser accepts deeper nesting, so it is refused
      // here, before this child is created.
      if (!child.Children.empty())
        Fail(child.Children.front().Line, "component " + child.Name + " cannot own components");
      TComponent* component = Create(child);
      created.push_back(component);
      SetProperties(*component, child.ClassName, child.Properties);
    }

    for (const Fixup& f : fixups_) {
      // FindComponent searches only owned components, so the root is compared separately, and it
      // wins if a child has the same name.
      TComponent* target = SameName(f.Target, root_.Name()) ? &root_ : root_.FindComponent(f.Target);
      if (!target)
        Fail(f.Line, "Component " + f.Target + " not found (referenced by " + f.Component->Name() +
                         "." + f.Property + ")");
      Guard(f.Line, *f.Component, f.Property, [&] { f.Member->SetReference(*f.Component, target); });
    }

    root_.Loaded();
    // Walking `created` keeps definition order and leaves out components the root owned before the
    // read.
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
      // SetName refuses a name already taken under the same owner; the refusal becomes a reader
      // error with the object's line.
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
    // The component's name selects a field of the root's class. Having no such field is no error:
    // the component is then reached through its owner alone.
    if (const TClassRegistry::FieldSetter* field = registry_.FindField(rootClass_, node.Name))
      Guard(node.Line, *component, "(field)", [&] { (*field)(root_, *component); });
    return component;
  }

  void SetProperties(TComponent& component, const std::string& cls,
                     const std::vector<PropertyNode>& properties) {
    // Properties take effect in the order they are written, except references, which wait in
    // fixups_ until Build resolves them.
    for (const PropertyNode& p : properties) {
      const TClassRegistry::Member* member = registry_.FindMember(cls, p.Name);
      if (!member)
        Fail(p.Line, "Property " + component.Name() + "." + p.Name + " does not exist (class " + cls + ")");
      switch (member->Kind) {
        case TClassRegistry::MemberKind::Value:
          Guard(p.Line, component, p.Name, [&] { member->SetValue(component, p.Value); });
          break;
        case TClassRegistry::MemberKind::Reference:
          // NameIn runs now, so a value that is not an identifier fails at once; only the search
          // for the target is put off.
          fixups_.push_back(Fixup{&component, member, p.Name, NameIn(component, p), p.Line});
          break;
        case TClassRegistry::MemberKind::Event: {
          const std::string handler = NameIn(component, p);
          const TClassRegistry::HandlerBinder* binder = registry_.FindHandler(rootClass_, handler);
          if (!binder)
            Fail(p.Line, "Handler " + handler + " for " + component.Name() + "." + p.Name +
                             " not found in " + rootClass_);
          // The binder ties the handler to this root instance, and the member's setter then stores
          // the result in the component.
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

void BuildComponents(TComponent& root, const ObjectNode& top, const TClassRegistry& registry,
                     const std::string& source) {
  Builder(root, registry, source).Build(top);
}

}  // namespace cadastro

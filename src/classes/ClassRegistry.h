// TClassRegistry: what the reader of window definitions knows about component
// classes, by name. For each class: its parent class, a factory that makes an
// instance owned by a given component, and its published members:
//  - value properties, set from a stored value;
//  - reference properties, set to another component of the same definition
//    once every component has been read;
//  - events, set to a handler of the definition's root class;
// and, for classes that serve as the root of a definition (a window class),
// its published handlers and its published component fields.
//
// Members are looked up along the parent chain, so a property registered for
// a base class serves every class derived from it. All names are compared
// with ASCII case ignored. Each layer registers its own classes; this layer
// knows none of them.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>

#include "Component.h"
#include "Exceptions.h"
#include "PropertyValue.h"

namespace cadastro {

class TClassRegistry {
 public:
  using Factory = std::function<TComponent*(TComponent* owner)>;
  using PropertySetter = std::function<void(TComponent& component, const TPropertyValue& value)>;
  // `target` is never null.
  using ReferenceSetter = std::function<void(TComponent& component, TComponent* target)>;
  // `handler` is what a HandlerBinder returned: a std::function of the
  // handler's signature, bound to the root instance.
  using EventSetter = std::function<void(TComponent& component, const std::any& handler)>;
  using HandlerBinder = std::function<std::any(TComponent& root)>;
  using FieldSetter = std::function<void(TComponent& root, TComponent& component)>;

  enum class MemberKind { Value, Reference, Event };
  struct Member {
    MemberKind Kind = MemberKind::Value;
    PropertySetter SetValue;
    ReferenceSetter SetReference;
    EventSetter SetEvent;
  };

  // The registry the program's classes are registered with.
  static TClassRegistry& Global();

  // Registers a class. `parent` is empty for a class without a registered
  // parent; `factory` may be empty for a class that is only ever a root.
  // THROWS EComponentError when the name is taken or the parent unknown.
  void RegisterClass(const std::string& name, const std::string& parent, Factory factory);
  bool HasClass(const std::string& name) const;

  // The Register* calls below THROW EComponentError for an unregistered class.
  void RegisterProperty(const std::string& cls, const std::string& name, PropertySetter setter);
  void RegisterReference(const std::string& cls, const std::string& name, ReferenceSetter setter);
  void RegisterEvent(const std::string& cls, const std::string& name, EventSetter setter);
  void RegisterHandler(const std::string& cls, const std::string& name, HandlerBinder binder);
  void RegisterField(const std::string& cls, const std::string& name, FieldSetter setter);

  // Makes an instance of `cls` owned by `owner`.
  // THROWS EReadError "Class X not found" for an unknown class or one without
  // a factory.
  TComponent* Create(const std::string& cls, TComponent* owner) const;
  // Lookups along the parent chain; null when there is none.
  const Member* FindMember(const std::string& cls, const std::string& name) const;
  const HandlerBinder* FindHandler(const std::string& cls, const std::string& name) const;
  const FieldSetter* FindField(const std::string& cls, const std::string& name) const;

  // ---- Typed helpers: they check the component's class with dynamic_cast ----

  // `set(T&, const TPropertyValue&)`.
  template <class T, class F>
  void Property(const std::string& cls, const std::string& name, F set) {
    RegisterProperty(cls, name, [set](TComponent& c, const TPropertyValue& v) { set(Cast<T>(c), v); });
  }

  // `set(T&, Target*)`; a target of another class is an EReadError.
  template <class T, class Target, class F>
  void Reference(const std::string& cls, const std::string& name, F set) {
    RegisterReference(cls, name, [set, name](TComponent& c, TComponent* target) {
      auto* typed = dynamic_cast<Target*>(target);
      if (!typed)
        throw EReadError("Invalid property value: " + target->Name() + " (" + target->ClassName() +
                         ") cannot be the " + name + " of " + c.Name());
      set(Cast<T>(c), typed);
    });
  }

  // `set(T&, std::function<Signature>)`; a handler of another signature is an
  // EReadError.
  template <class T, class Signature, class F>
  void Event(const std::string& cls, const std::string& name, F set) {
    RegisterEvent(cls, name, [set, name](TComponent& c, const std::any& handler) {
      const auto* typed = std::any_cast<std::function<Signature>>(&handler);
      if (!typed) throw EReadError("Invalid property value: the handler does not fit " + name);
      set(Cast<T>(c), *typed);
    });
  }

  // Publishes `Root::method` as a handler named `name`.
  template <class Root, class... Args>
  void Handler(const std::string& cls, const std::string& name, void (Root::*method)(Args...)) {
    RegisterHandler(cls, name, [method](TComponent& root) -> std::any {
      Root* r = &Cast<Root>(root);
      return std::function<void(Args...)>([r, method](Args... args) { (r->*method)(args...); });
    });
  }

  // Publishes `Root::*member` as the field that receives the component named
  // `name` when the reader creates it.
  template <class Root, class T>
  void Field(const std::string& cls, const std::string& name, T* Root::*member) {
    RegisterField(cls, name, [member, name](TComponent& root, TComponent& component) {
      auto* typed = dynamic_cast<T*>(&component);
      if (!typed)
        throw EReadError("Field " + name + " cannot hold a component of class " +
                         component.ClassName());
      Cast<Root>(root).*member = typed;
    });
  }

  template <class T>
  static T& Cast(TComponent& c) {
    auto* typed = dynamic_cast<T*>(&c);
    if (!typed) throw EReadError(std::string("Class mismatch: ") + c.ClassName());
    return *typed;
  }

 private:
  struct ClassInfo {
    std::string Name;    // as registered
    std::string Parent;  // key of the parent, empty for none
    Factory Make;
    std::map<std::string, Member> Members;
    std::map<std::string, HandlerBinder> Handlers;
    std::map<std::string, FieldSetter> Fields;
  };

  ClassInfo& Require(const std::string& cls);
  const ClassInfo* Find(const std::string& cls) const;
  void AddMember(const std::string& cls, const std::string& name, Member member);
  // Runs `pick` on the class and its ancestors until it returns non-null.
  template <class T, class Pick>
  const T* Walk(const std::string& cls, Pick pick) const;

  std::map<std::string, ClassInfo> classes_;  // keyed by lower-cased name
};

}  // namespace cadastro

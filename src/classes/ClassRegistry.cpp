/*
 * Keeps one record per class, under its lower-cased name, and answers lookups by climbing from a
 * class to its ancestors. Registration has an order: a parent comes before its children, and a
 * class before its members. Registration calls report mistakes as EComponentError, while Create
 * throws EReadError and the Find calls return null, leaving the caller to decide what an unknown
 * name means.
 */
#include "ClassRegistry.h"

#include <cctype>

namespace cadastro {

namespace {

std::string Key(const std::string& name) {
  std::string key = name;
  // tolower is undefined for negative values other than EOF, which a plain char above 127 can be,
  // hence the cast to unsigned char.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

TClassRegistry& TClassRegistry::Global() {
  // Built on the first call, so code that registers classes during static initialisation finds it
  // ready.
  static TClassRegistry registry;
  return registry;
}

void TClassRegistry::RegisterClass(const std::string& name, const std::string& parent,
                                   Factory factory) {
  const std::string key = Key(name);
  if (classes_.count(key)) throw EComponentError("Class " + name + " is registered already");
  // The class itself is not stored yet, so naming it as its own parent fails here too; this keeps
  // the parent chain free of cycles.
  if (!parent.empty() && !Find(parent))
    throw EComponentError("Class " + name + ": parent class " + parent + " is not registered");
  ClassInfo info;
  info.Name = name;
  // Stored as a key, not as written: a parent given as "TForm" is kept as "tform", and an empty
  // one stays empty, which ends the walk.
  info.Parent = Key(parent);
  info.Make = std::move(factory);
  classes_.emplace(key, std::move(info));
}

bool TClassRegistry::HasClass(const std::string& name) const { return Find(name) != nullptr; }

TClassRegistry::ClassInfo& TClassRegistry::Require(const std::string& cls) {
  auto it = classes_.find(Key(cls));
  if (it == classes_.end()) throw EComponentError("Class " + cls + " is not registered");
  return it->second;
}

const TClassRegistry::ClassInfo* TClassRegistry::Find(const std::string& cls) const {
  auto it = classes_.find(Key(cls));
  return it == classes_.end() ? nullptr : &it->second;
}

void TClassRegistry::AddMember(const std::string& cls, const std::string& name, Member member) {
  // Properties, references and events share this map, so registering a name again in the same
  // class replaces the earlier member, even one of another kind.
  Require(cls).Members[Key(name)] = std::move(member);
}

void TClassRegistry::RegisterProperty(const std::string& cls, const std::string& name,
                                      PropertySetter setter) {
  Member m;
  m.Kind = MemberKind::Value;
  m.SetValue = std::move(setter);
  AddMember(cls, name, std::move(m));
}

void TClassRegistry::RegisterReference(const std::string& cls, const std::string& name,
                                       ReferenceSetter setter) {
  Member m;
  m.Kind = MemberKind::Reference;
  m.SetReference = std::move(setter);
  AddMember(cls, name, std::move(m));
}

void TClassRegistry::RegisterEvent(const std::string& cls, const std::string& name,
                                   EventSetter setter) {
  Member m;
  m.Kind = MemberKind::Event;
  m.SetEvent = std::move(setter);
  AddMember(cls, name, std::move(m));
}

void TClassRegistry::RegisterHandler(const std::string& cls, const std::string& name,
                                     HandlerBinder binder) {
  // Handlers have a map of their own, so one may bear the same name as a member or a field.
  Require(cls).Handlers[Key(name)] = std::move(binder);
}

void TClassRegistry::RegisterField(const std::string& cls, const std::string& name,
                                   FieldSetter setter) {
  Require(cls).Fields[Key(name)] = std::move(setter);
}

TComponent* TClassRegistry::Create(const std::string& cls, TComponent* owner) const {
  const ClassInfo* info = Find(cls);
  if (!info || !info->Make) throw EReadError("Class " + cls + " not found");
  return info->Make(owner);
}

template <class T, class Pick>
const T* TClassRegistry::Walk(const std::string& cls, Pick pick) const {
  // The parent chain is finite and acyclic: a parent is registered before
  // its children.
  for (const ClassInfo* info = Find(cls); info;
       info = info->Parent.empty() ? nullptr : Find(info->Parent)) {
    // The nearest class wins: a member registered for a derived class hides its ancestor's member
    // of the same name.
    if (const T* found = pick(*info)) return found;
  }
  return nullptr;
}

const TClassRegistry::Member* TClassRegistry::FindMember(const std::string& cls,
                                                         const std::string& name) const {
  const std::string key = Key(name);
  // The result points into the registry's map: it stays valid as other members are added, but
  // registering the same name again in that class changes what it points to.
  return Walk<Member>(cls, [&key](const ClassInfo& info) -> const Member* {
    auto it = info.Members.find(key);
    return it == info.Members.end() ? nullptr : &it->second;
  });
}

const TClassRegistry::HandlerBinder* TClassRegistry::FindHandler(const std::string& cls,
                                                                 const std::string& name) const {
  const std::string key = Key(name);
  return Walk<HandlerBinder>(cls, [&key](const ClassInfo& info) -> const HandlerBinder* {
    auto it = info.Handlers.find(key);
    return it == info.Handlers.end() ? nullptr : &it->second;
  });
}

const TClassRegistry::FieldSetter* TClassRegistry::FindField(const std::string& cls,
                                                             const std::string& name) const {
  const std::string key = Key(name);
  return Walk<FieldSetter>(cls, [&key](const ClassInfo& info) -> const FieldSetter* {
    auto it = info.Fields.find(key);
    return it == info.Fields.end() ? nullptr : &it->second;
  });
}

}  // namespace cadastro

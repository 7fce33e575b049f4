// TComponent: the base of every component. A component has an owner, which
// destroys it, and a name unique among its owner's components. Owned
// components are destroyed last created first. Loading from a window
// definition is bracketed: the reader marks each component as loading, sets
// its stored properties, resolves references, and finally calls Loaded() on
// each in definition order.
#pragma once

#include <string>
#include <vector>

namespace cadastro {

class TComponent {
 public:
  // The new component is added to `owner`'s components (owner may be null).
  explicit TComponent(TComponent* owner);
  // Marks itself and its owned components destroying, then destroys the owned
  // components, the last created first. A component's destruction may fail
  // (the client table writes its data file as it goes); the others are still
  // destroyed, and the first error then travels on, unless the destruction
  // runs while another error unwinds the stack, in which case it is dropped.
  virtual ~TComponent() noexcept(false);

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  virtual const char* ClassName() const { return "TComponent"; }

  const std::string& Name() const { return name_; }
  // THROWS EComponentError when the owner already has a component of that name.
  void SetName(const std::string& name);

  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }
  // Case-insensitive (ASCII) lookup among the owned components; null if none.
  TComponent* FindComponent(const std::string& name) const;

  bool IsLoading() const { return loading_; }
  bool IsDestroying() const { return destroying_; }

  // The reader calls BeginLoading() before it sets stored properties and
  // Loaded() once every component of the definition is read and resolved.
  void BeginLoading() { loading_ = true; }
  // Overrides call the base first; it clears the loading mark.
  virtual void Loaded() { loading_ = false; }

  // Called on each owned component when a component it may refer to is being
  // destroyed, so references can be cleared.
  virtual void Notification(TComponent* component, bool removing);

 protected:
  // Destroys owned components now (last created first); a subclass whose
  // owned components must go before its own members calls it in its destructor.
  // THROWS the first error raised by an owned component's destruction, after
  // every owned component is gone.
  void DestroyComponents();
  // Marks this component and, recursively, its owned ones as destroying.
  void MarkDestroying();

 private:
  void RemoveComponent(TComponent* component);

  TComponent* owner_;
  std::string name_;
  std::vector<TComponent*> components_;
  bool loading_ = false;
  bool destroying_ = false;
};

}  // namespace cadastro

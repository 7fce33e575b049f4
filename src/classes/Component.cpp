/*
 * Keeps the ownership tree: construction adds a component to its owner's list, and destruction
 * takes it out and notifies the siblings that remain. Deleting an owner marks the whole subtree
 * first, then deletes the children from the back. Errors from those deletions are collected, so
 * the unlinking still runs before the first one is rethrown.
 */
#include "Component.h"

#include <strings.h>

#include "Exceptions.h"
#include "FirstError.h"

namespace cadastro {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() noexcept(false) {
  MarkDestroying();
  FirstError error;
  error.Run([this] { DestroyComponents(); });
  if (owner_) owner_->RemoveComponent(this);
  error.RethrowUnlessUnwinding();
}

void TComponent::SetName(const std::string& name) {
  // Empty names skip the check, so several components may stay unnamed.
  if (owner_ && !name.empty()) {
    TComponent* other = owner_->FindComponent(name);
    // Finding itself is allowed, so "grid1" can become "Grid1".
    if (other && other != this)
      throw EComponentError("A component named " + name + " already exists");
  }
  name_ = name;
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  for (TComponent* c : components_)
    if (strcasecmp(c->name_.c_str(), name.c_str()) == 0) return c;
  return nullptr;
}

void TComponent::Notification(TComponent*, bool) {}

void TComponent::MarkDestroying() {
  destroying_ = true;
  for (TComponent* c : components_) c->MarkDestroying();
}

void TComponent::DestroyComponents() {
  FirstError error;
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    // With no owner, the child's destructor skips RemoveComponent, which would notify the siblings
    // again.
    last->owner_ = nullptr;
    for (TComponent* c : components_) c->Notification(last, true);
    error.Run([last] { delete last; });
  }
  error.Rethrow();
}

void TComponent::RemoveComponent(TComponent* component) {
  for (auto it = components_.begin(); it != components_.end(); ++it) {
    if (*it == component) {
      components_.erase(it);
      break;
    }
  }
  for (TComponent* c : components_) c->Notification(component, true);
}

}  // namespace cadastro

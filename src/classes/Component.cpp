#include "Component.h"

#include <strings.h>

#include <exception>

#include "Exceptions.h"

namespace cadastro {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() noexcept(false) {
  MarkDestroying();
  std::exception_ptr error;
  try {
    DestroyComponents();
  } catch (...) {
    error = std::current_exception();
  }
  if (owner_) owner_->RemoveComponent(this);
  // Throwing while another exception unwinds would end the process.
  if (error && std::uncaught_exceptions() == 0) std::rethrow_exception(error);
}

void TComponent::SetName(const std::string& name) {
  if (owner_ && !name.empty()) {
    TComponent* other = owner_->FindComponent(name);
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
  std::exception_ptr error;
  while (!components_.empty()) {
    TComponent* last = components_.back();
    components_.pop_back();
    last->owner_ = nullptr;
    for (TComponent* c : components_) c->Notification(last, true);
    try {
      delete last;
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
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

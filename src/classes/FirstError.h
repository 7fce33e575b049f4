// FirstError: runs a sequence of steps that must all run, such as destroying
// a component's children or closing a table, keeps the first exception one of
// them throws, and throws it once every step has run.
#pragma once

#include <exception>
#include <utility>

namespace cadastro {

class FirstError {
 public:
  // Runs `step`; its exception is kept when it is the first, dropped
  // otherwise.
  template <class Step>
  void Run(Step&& step) noexcept {
    try {
      std::forward<Step>(step)();
    } catch (...) {
      if (!error_) error_ = std::current_exception();
    }
  }

  bool Failed() const { return static_cast<bool>(error_); }

  // Throws the first exception kept, if any.
  void Rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }

  // The same, for a destructor: while another exception unwinds the stack,
  // throwing would end the process, so the kept one is dropped instead.
  void RethrowUnlessUnwinding() const {
    if (std::uncaught_exceptions() == 0) Rethrow();
  }

 private:
  std::exception_ptr error_;
};

}  // namespace cadastro

#include "ExceptionStatus.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

namespace ds {

Status StatusOfCurrentException(const char* what) noexcept {
  // Building the message may itself run out of memory: the code alone is
  // then reported, with the engine's generic text.
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      return Status::NoMemory(std::string("Out of memory while ") + what);
    } catch (const std::length_error& e) {
      return Status::NoMemory(std::string("Out of room while ") + what + ": " + e.what());
    } catch (const std::exception& e) {
      return Status::Internal(std::string("Internal error while ") + what + ": " + e.what());
    } catch (...) {
      return Status::Internal(std::string("Internal error while ") + what);
    }
  } catch (...) {
    return Status::NoMemory({});
  }
}

}  // namespace ds

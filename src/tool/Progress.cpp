/*
 * Keeps one terminal line showing a step's name and percentage: Begin draws at once, Update
 * redraws when enough time has passed, and Clear erases what Draw left.
 */
#include "Progress.h"

namespace cadastro {
namespace {

constexpr std::chrono::milliseconds kRedrawEvery{100};
// Carriage return, then erase to the end of the line.
constexpr const char kRestartLine[] = "\r\x1b[K";

}  // namespace

void Progress::Begin(const std::string& step, size_t total) {
  if (!enabled_) return;
  step_ = step;
  total_ = total;
  Draw(0);
}

void Progress::Update(size_t done) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDrawn_ < kRedrawEvery) return;
  Draw(done);
}

void Progress::Draw(size_t done) {
  lastDrawn_ = std::chrono::steady_clock::now();
  out_ << kRestartLine << step_;
  // 50 units of 200 print 25%; a count at or past the total prints 100%, and a total of 0 prints
  // the name alone, which also avoids dividing by zero.
  if (total_ > 0) out_ << "  " << (done >= total_ ? 100 : done * 100 / total_) << "%";
  out_.flush();
  shown_ = true;
}

void Progress::Clear() {
  if (!shown_) return;
  out_ << kRestartLine;
  out_.flush();
  shown_ = false;
}

}  // namespace cadastro

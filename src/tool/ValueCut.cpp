// Word boundaries are ICU's (Unicode's default word rules), so that letters
// with accents, digits within a word and any script are treated alike.
#include "ValueCut.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace cadastro {
namespace {

bool DanglesAtTheEnd(UChar32 c) {
  return u_isUWhiteSpace(c) || c == ',' || c == ';' || c == ':' || c == '-' || c == 0x2013 || c == 0x2014;
}

// Made once: making the word rules' iterator costs far more than a cut.
icu::BreakIterator* WordBoundaries() {
  thread_local const std::unique_ptr<icu::BreakIterator> words = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return words.get();
}

}  // namespace

std::string CutToWidth(const std::string& text, size_t width) {
  const icu::UnicodeString whole = icu::UnicodeString::fromUTF8(text);
  const auto widthUnits = static_cast<int32_t>(width);
  if (whole.countChar32() <= widthUnits) return text;
  const int32_t limit = whole.moveIndex32(0, widthUnits);
  int32_t end = limit;

  if (icu::BreakIterator* words = WordBoundaries()) {
    words->setText(whole);
    const int32_t boundary = words->isBoundary(limit) ? limit : words->preceding(limit);
    const auto fewestKept = static_cast<int32_t>((2 * width + 2) / 3);  // the width's last third begins there
    if (boundary != icu::BreakIterator::DONE && whole.countChar32(0, boundary) >= fewestKept) end = boundary;
  }
  while (end > 0 && DanglesAtTheEnd(whole.char32At(whole.moveIndex32(end, -1)))) end = whole.moveIndex32(end, -1);

  std::string cut;
  icu::UnicodeString(whole, 0, end).toUTF8String(cut);
  return cut;
}

}  // namespace cadastro

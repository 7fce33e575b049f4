// Word boundaries are ICU's (Unicode's default word rules), so that letters
// with accents, digits within a word and any script are treated alike.
#include "ValueCut.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace cadastro {
namespace {

bool DanglesAtTheEnd(UChar32 c) {
  return u_isUWhiteSpace(c) || c == ',' || c == ';' || c == ':' || c == '-' || c == 0x2013 || c == 0x2014;
}

}  // namespace

ValueCut::ValueCut() = default;
ValueCut::~ValueCut() = default;

std::string ValueCut::ToWidth(const std::string& text, size_t width) {
  const icu::UnicodeString whole = icu::UnicodeString::fromUTF8(text);
  const auto widthUnits = static_cast<int32_t>(width);
  if (whole.countChar32() <= widthUnits) return text;
  const int32_t limit = whole.moveIndex32(0, widthUnits);
  int32_t end = limit;

  if (!made_) {
    made_ = true;
    UErrorCode status = U_ZERO_ERROR;
    words_.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) words_.reset();
  }
  if (words_) {
    words_->setText(whole);
    const int32_t boundary = words_->isBoundary(limit) ? limit : words_->preceding(limit);
    const auto fewestKept = static_cast<int32_t>((2 * width + 2) / 3);  // the width's last third begins there
    if (boundary != icu::BreakIterator::DONE && whole.countChar32(0, boundary) >= fewestKept) end = boundary;
  }
  while (end > 0 && DanglesAtTheEnd(whole.char32At(whole.moveIndex32(end, -1)))) end = whole.moveIndex32(end, -1);

  std::string cut;
  icu::UnicodeString(whole, 0, end).toUTF8String(cut);
  return cut;
}

}  // namespace cadastro

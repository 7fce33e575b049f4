// The delete confirmation: a real modal dialog, answered from a timer.
#include <gtest/gtest.h>

#include <ostream>

#include "ConfirmDialog.h"
#include "NavigatorModal.h"

namespace cadastro {
namespace {

using test::AnswerNextModal;
using test::ModalAnswer;

TEST(ConfirmDeleteTest, AsksTheQuestionWithOkFirstAndDefault) {
  // Has to be armed before ConfirmDelete, which blocks until the modal dialog is answered. The
  // returned record is filled in while the dialog is up and read afterwards.
  auto seen = AnswerNextModal(ModalAnswer::ClickCancel);
  ConfirmDelete();
  // Stops here if no dialog appeared, since the remaining checks would then compare a record that
  // was never filled.
  ASSERT_TRUE(seen->shown);
  EXPECT_EQ("Confirm", seen->title);
  EXPECT_EQ(QStringList{"Delete record?"}, seen->labels);
  EXPECT_TRUE(seen->hasIcon);
  EXPECT_EQ((QStringList{"OK", "Cancel"}), seen->buttons);
  EXPECT_EQ("OK", seen->defaultButton);
  EXPECT_TRUE(seen->centredOnScreen);
}

struct AnswerCase {
  const char* name;
  ModalAnswer answer;
  bool confirmed;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of its raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ConfirmDeleteAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ConfirmDeleteAnswerTest, OnlyCancelEscapeAndClosingRefuse) {
  auto seen = AnswerNextModal(GetParam().answer);
  // ConfirmDelete returns only after the armed answer has been given, so its result reflects that
  // one answer: true for OK and Enter, false for the three refusals.
  EXPECT_EQ(GetParam().confirmed, ConfirmDelete());
  EXPECT_TRUE(seen->shown);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfirmDeleteAnswerTest,
                         ::testing::Values(AnswerCase{"OkButton", ModalAnswer::ClickOk, true},
                                           AnswerCase{"Enter", ModalAnswer::PressEnter, true},
                                           AnswerCase{"CancelButton", ModalAnswer::ClickCancel, false},
                                           AnswerCase{"Escape", ModalAnswer::PressEscape, false},
                                           AnswerCase{"Close", ModalAnswer::Close, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cadastro

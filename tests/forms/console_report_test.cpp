// The console error report: its exact text, the names of the error kinds, the
// address, and that pending output is written out before it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ConsoleReport.h"
#include "Exceptions.h"

namespace cadastro {
namespace {

TEST(ConsoleReport, TextFollowsTheFormatWithTheFullStopRuleAndCrLf) {
  struct Case {
    const char* message;
    const char* report;
  };
  const Case cases[] = {
      {"Error loading libdsengine.so",
       "Exception EDatabaseError in module cadastro at 0000ABCD.\nError loading libdsengine.so.\r\n"},
      {"Cannot create file cadastro.xml.",
       "Exception EDatabaseError in module cadastro at 0000ABCD.\nCannot create file cadastro.xml.\r\n"},
      {"", "Exception EDatabaseError in module cadastro at 0000ABCD.\n\r\n"},
      // Unlike the error box, only a full stop spares the appended one.
      {"Why?", "Exception EDatabaseError in module cadastro at 0000ABCD.\nWhy?.\r\n"},
      {"Oops!", "Exception EDatabaseError in module cadastro at 0000ABCD.\nOops!.\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConsoleReportText("EDatabaseError", "cadastro", 0xABCD, c.message), c.report);
  EXPECT_EQ(ConsoleReportText("E", "m", 0xDEADBEEF, "x"), "Exception E in module m at DEADBEEF.\nx.\r\n");
}

TEST(ConsoleReport, KindIsTheClassNameOrTheCppTypeName) {
  EXPECT_EQ(ErrorKindName(EFCreateError("x")), "EFCreateError");
  EXPECT_EQ(ErrorKindName(EDBClient("x", 2)), "EDBClient");
  EXPECT_EQ(ErrorKindName(std::runtime_error("x")), "std::runtime_error");
}

__attribute__((noinline)) void RaiseHere() { throw EDatabaseError("here"); }

TEST(ConsoleReport, AddressIsTheRaisingCodeRelativeToTheExecutable) {
  try {
    RaiseHere();
  } catch (const Exception& error) {
    Dl_info info{};
    ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&RaiseHere), &info));
    const uintptr_t offset = ErrorCodeOffset(error, nullptr);
    const uintptr_t function =
        reinterpret_cast<uintptr_t>(&RaiseHere) - reinterpret_cast<uintptr_t>(info.dli_fbase);
    // The recorded address lies in RaiseHere, a few bytes after its start.
    EXPECT_GT(offset, function);
    EXPECT_LT(offset, function + 256);
  }
  // An error without an address of its own is placed where it was caught.
  int here = 0;
  EXPECT_NE(ErrorCodeOffset(std::runtime_error("x"), &here), 0u);
}

TEST(ConsoleReport, PendingOutputIsWrittenFirst) {
  char path[] = "/tmp/console_report_XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(file, STDOUT_FILENO);
  std::fputs("pending without a line end", stdout);  // still in the buffer
  WriteConsoleReport(EFCreateError("Cannot create file cadastro.xml"), "cadastro");
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(file);

  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  const std::string out = text.str();
  const std::string head = "pending without a line endException EFCreateError in module cadastro at ";
  ASSERT_EQ(out.substr(0, head.size()), head);
  EXPECT_EQ(out.substr(head.size() + 8), ".\nCannot create file cadastro.xml.\r\n");
}

}  // namespace
}  // namespace cadastro

// The tool's save of a register that another program saved meanwhile: the
// other program's changes stay, the tool's are merged onto them.
#include <gtest/gtest.h>

#include "ToolRun.h"

namespace cadastro::test {
namespace {

std::optional<std::string> V(const char* text) { return std::string(text); }

TEST(RegisterSave, MergesWithWhatWasSavedSinceItWasRead) {
  ScratchFolder folder;
  const std::string file = folder.Path("cadastro.xml");
  WriteRegister(file, {{V("Ana"), V("Rua A"), V("Lima")}});

  Register tool = Register::Open(file);
  tool.Table().Insert({V("Bia"), V("Rua B"), V("Natal")});
  {
    Register window = Register::Open(file);
    window.Table().Insert({V("Zeca"), std::nullopt, std::nullopt});
    EXPECT_EQ(window.Save(), RegisterSaved::kWritten);
  }
  EXPECT_EQ(tool.Save(), RegisterSaved::kMerged);
  EXPECT_EQ(RunToolWith({"--file", file, "export", "--no-bom"}).out,
            "Nome,Emdereco,Cidade\r\nAna,Rua A,Lima\r\nZeca,,\r\nBia,Rua B,Natal\r\n");
}

}  // namespace
}  // namespace cadastro::test

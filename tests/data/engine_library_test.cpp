// Locating the engine library. The library is loaded once per process, so
// each test first unloads it (no table is alive between tests).
#include <gtest/gtest.h>

#include "ClientDataSet.h"
#include "EngineLibrary.h"
#include "Exceptions.h"
#include "Packets.h"
#include "TestFiles.h"

namespace cadastro {
namespace {

class EngineLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineLibrary::Unload(); }
  void TearDown() override { EngineLibrary::ResetSearchForTesting(); }
};

TEST_F(EngineLibraryTest, AMissingEngineFailsTheOpeningAndLeavesTheFileAlone) {
  test::TempDir empty;
  const std::vector<uint8_t> packet = test::SamplePacket();
  EngineLibrary::Unload();
  EngineLibrary::SetSearchForTesting({empty.path()}, /*systemSearch=*/false);

  test::TempDir work;
  test::WriteFile(work / "cadastro.xml", packet);
  TClientDataSet ds(nullptr);
  ds.SetName("ClientDataSet1");
  ds.SetFileName(work / "cadastro.xml");
  try {
    ds.Open();
    FAIL() << "no error";
  } catch (const EDBClient&) {
    FAIL() << "not an engine error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Error loading libdsengine.so");
  }
  EXPECT_FALSE(ds.Active());
  EXPECT_FALSE(EngineLibrary::IsLoaded());
  ds.Close();
  EXPECT_EQ(test::ReadFile(work / "cadastro.xml"), packet);

  // A failed load is not remembered: once the library can be found, it loads.
  EngineLibrary::ResetSearchForTesting();
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_TRUE(EngineLibrary::IsLoaded());
}

TEST_F(EngineLibraryTest, IsFoundBesideTheExecutableOrInLibNextToIt) {
  // The tests run from bin/ of the build tree; the engine is in ../lib.
  EXPECT_NO_THROW(EngineLibrary::Load());
  const EngineApi& first = EngineLibrary::Load();
  const EngineApi& second = EngineLibrary::Load();
  EXPECT_EQ(&first, &second);
  EXPECT_NE(first.ds_create, nullptr);
  EXPECT_NE(first.ds_set_order, nullptr);
}

TEST_F(EngineLibraryTest, AFileThatIsNoEngineIsPassedOver) {
  test::TempDir fake;
  test::WriteFile(fake / "libdsengine.so", std::string("not a shared library"));
  EngineLibrary::SetSearchForTesting({fake.path()}, /*systemSearch=*/false);
  EXPECT_THROW(EngineLibrary::Load(), EDatabaseError);
  EngineLibrary::ResetSearchForTesting();
  EXPECT_NO_THROW(EngineLibrary::Load());
}

}  // namespace
}  // namespace cadastro

// FileRegisterStore: the register kept in a data file (RegisterFile). The
// session's changes stay in its table until the end, when the register is
// written once, merged with what another program saved since it was read.
// Without a file name the session's register is kept nowhere.
#pragma once

#include <utility>

#include "FileStamp.h"
#include "FileSystem.h"
#include "RegisterMerge.h"
#include "RegisterStore.h"

namespace cadastro {

class FileRegisterStore final : public RegisterStore {
 public:
  explicit FileRegisterStore(RegisterPlace place) : place_(std::move(place)) {}

  std::string Name() const override { return place_.fileName; }
  // THROWS what LoadRegisterFile throws; nothing is read without a name.
  RegisterFound Load(std::unique_ptr<EngineTable>& table, std::vector<LogStamp>* stamps) override;
  void Opened(const EngineTable& table) override;
  ds_row Insert(EngineTable& table, const StoredValues& values) override;
  ds_row Modify(EngineTable& table, ds_row row, const StoredValues& values,
                const std::vector<bool>& changed) override;
  std::optional<ds_row> Delete(EngineTable& table, ds_row row) override;
  std::optional<CaughtUp> CatchUp(EngineTable&) override { return std::nullopt; }
  // THROWS what SaveRegisterFile throws.
  RegisterSaved Save(EngineTable& table) override;
  // A changed table is saved; one whose opening the engine never finished
  // has the packet it was given written back as it was. A row still being
  // changed is dropped, never posted.
  void Close(EngineTable* table, bool opened, const std::vector<uint8_t>& handedOver,
             const std::optional<UnsentRow>& unsent) override;

 private:
  FileSystem& Files() const { return place_.fs ? *place_.fs : FileSystem::Posix(); }

  RegisterPlace place_;
  FileStamp read_;     // what the data file was when it was read
  RegisterBase base_;  // the table as the session started from it
};

}  // namespace cadastro

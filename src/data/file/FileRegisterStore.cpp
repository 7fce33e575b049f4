#include "FileRegisterStore.h"

#include "DataFile.h"
#include "RegisterFile.h"

namespace cadastro {

RegisterFound FileRegisterStore::Load(std::unique_ptr<EngineTable>& table, std::vector<LogStamp>*) {
  read_ = FileStamp{};
  if (place_.fileName.empty()) return RegisterFound::kNothing;
  // The engine judges the file's first bytes before the rest is read, so a
  // file that cannot be a packet is refused without reading it whole;
  // nothing of the file is kept once it is loaded.
  RegisterLoad loaded = LoadRegisterFile(Files(), place_.fileName, table);
  read_ = std::move(loaded.stamp);
  switch (loaded.found) {
    case RegisterLoad::Found::kNothing: return RegisterFound::kNothing;
    case RegisterLoad::Found::kEmpty: return RegisterFound::kEmpty;
    case RegisterLoad::Found::kLoaded: break;
  }
  return RegisterFound::kLoaded;
}

void FileRegisterStore::Opened(const EngineTable& table) { base_ = BaseOf(table.Api(), table.Handle()); }

ds_row FileRegisterStore::Insert(EngineTable& table, const StoredValues& values) { return table.Insert(values); }

ds_row FileRegisterStore::Modify(EngineTable& table, ds_row row, const StoredValues& values,
                                 const std::vector<bool>&) {
  return table.Modify(row, values);
}

std::optional<ds_row> FileRegisterStore::Delete(EngineTable& table, ds_row row) {
  table.Delete(row);
  return row;
}

RegisterSaved FileRegisterStore::Save(EngineTable& table) {
  return SaveRegisterFile(Files(), place_.fileName, read_, table, base_);
}

void FileRegisterStore::Close(EngineTable* table, bool opened, const std::vector<uint8_t>& handedOver,
                              const std::optional<UnsentRow>&) {
  if (place_.fileName.empty() || !table || !table->Changed()) return;
  // Data the engine rejected is written back as it was read. Otherwise
  // others may have saved the register meanwhile, which the save checks.
  if (opened) {
    Save(*table);
  } else if (!handedOver.empty()) {
    WriteDataFile(Files(), place_.fileName, handedOver);
  }
}

}  // namespace cadastro

/*
 * Adapts a workbook held in memory to the ImportSource an import reads from. OpenSheetSource
 * refuses the CSV options, loads the file and moves its bytes into a SheetSource; Read then passes
 * the rows to the ImportRows it is given. The sheet names are empty until a Read has run, since
 * the reader fills them through the pointer in choice_.
 */
#include "SheetSource.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "DataFile.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "NumberFormat.h"
#include "OdsReader.h"
#include "ToolErrors.h"
#include "Translate.h"
#include "XlsxReader.h"

namespace cadastro {
namespace {

class SheetSource : public ImportSource {
 public:
  SheetSource(std::string fileName, SheetFileKind kind, std::vector<uint8_t> bytes, SheetChoice choice)
      : fileName_(std::move(fileName)), kind_(kind), bytes_(std::move(bytes)), choice_(std::move(choice)) {
    // Points into this same object, so a copy would hand the reader the first object's list; that
    // is why copying is deleted.
    choice_.names = &sheetNames_;
  }
  SheetSource(const SheetSource&) = delete;
  SheetSource& operator=(const SheetSource&) = delete;

  const char* RowMessage() const override { return TrLater("row %1: %2"); }
  std::string RowNumbers(const std::string& numbers, size_t count) const override {
    return Format(TrPlural("row %1", "rows %1", count), numbers);
  }
  bool FullRows() const override { return false; }
  std::vector<std::string> SheetNames() const override { return sheetNames_; }
  // Progress counts the file's compressed bytes read through.
  size_t Length() const override { return bytes_.size(); }

  void Read(ImportRows& rows, const ProgressFn& progress) override {
    const std::string_view bytes(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    const SheetRowFn take = [&](size_t row, std::vector<std::string>& cells) { rows.TakeRow(row, cells); };
    const SheetNoteFn note = [&](std::string text) { rows.Note(std::move(text)); };
    // Cleared for each reading, so that one which fails early does not leave the names of the
    // reading before.
    sheetNames_.clear();
    try {
      if (kind_ == SheetFileKind::kXlsx)
        ReadXlsxSheet(bytes, fileName_, choice_, ShownConventionsFromEnvironment(), take, progress, note);
      else
        ReadOdsSheet(bytes, fileName_, choice_, take, progress);
    } catch (const ToolFailure& e) {
      // A ToolFailure becomes a stopped reading with its reason; exceptions of other types pass on
      // to the caller.
      rows.StopReading({0, e.what()});
    }
  }

 private:
  std::string fileName_;
  SheetFileKind kind_;
  std::vector<uint8_t> bytes_;
  SheetChoice choice_;
  std::vector<std::string> sheetNames_;
};

}  // namespace

std::unique_ptr<ImportSource> OpenSheetSource(const std::string& fileName, SheetFileKind kind,
                                              const ImportSourceOptions& options) {
  // With both options given, the message names --separator.
  if (!options.separator.empty() || !options.encoding.empty())
    throw UsageError(Format(Tr("%1 applies to CSV only"), options.separator.empty() ? "--encoding" : "--separator"));
  std::optional<std::vector<uint8_t>> bytes = ReadDataFile(FileSystem::Posix(), fileName);
  if (!bytes) throw EFOpenError(Format(Tr("Cannot open file %1: no such file"), fileName));
  return std::make_unique<SheetSource>(fileName, kind, std::move(*bytes), SheetChoice{options.sheet});
}

}  // namespace cadastro

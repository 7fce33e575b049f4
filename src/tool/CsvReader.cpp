/*
 * Cuts CSV text that arrives in pieces of any size into lines and runs them through libcsv, whose
 * callbacks gather the values and pass on each finished record. Working by line lets a problem
 * name its place and keeps an unclosed quote from swallowing the rest of the file. Feed may be
 * called repeatedly, then Finish once to release a last record without a line break. The first
 * problem stops the reader for good.
 */
#include "CsvReader.h"

#include <new>

#include "Translate.h"

namespace cadastro {
namespace {

// No character counts as a blank to strip: a value is what the file holds.
int NoBlanks(unsigned char) { return 0; }

constexpr const char* kLineTooLong =
    TrLater("the line is longer than 64 KiB, far longer than a row of clients: this is not CSV text of clients");

bool IsEmptyLine(std::string_view line) { return line == "\n" || line == "\r\n"; }

}  // namespace

void CsvReader::ParserDeleter::operator()(csv_parser* p) const {
  // csv_free releases the buffer inside the parser, not the struct itself, hence the delete after
  // it.
  csv_free(p);
  delete p;
}

void CsvReader::OnValue(void* text, size_t length, void* reader) {
  static_cast<CsvReader*>(reader)->values_.emplace_back(static_cast<const char*>(text), length);
}

void CsvReader::OnRecordEnd(int /*terminator*/, void* data) {
  auto* reader = static_cast<CsvReader*>(data);
  reader->onRecord_(reader->recordLine_, reader->values_);
  reader->values_.clear();
  // Tells TakeLine, which is waiting in csv_parse, that the line it passed completed a record.
  reader->recordEnded_ = true;
}

CsvReader::CsvReader(char separator, RecordFn onRecord) : onRecord_(std::move(onRecord)) {
  auto* raw = new csv_parser;
  // Strict mode makes misplaced quotes an error, and CSV_STRICT_FINI does the same for a quote
  // still open at the end.
  if (csv_init(raw, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    delete raw;  // csv_init fails only without memory, before allocating any
    throw std::bad_alloc();
  }
  // Ownership passes only after csv_init succeeds, since the deleter calls csv_free on the parser.
  parser_.reset(raw);
  csv_set_space_func(parser_.get(), NoBlanks);
  csv_set_delim(parser_.get(), static_cast<unsigned char>(separator));
}

CsvReader::~CsvReader() = default;

std::optional<CsvProblem> CsvReader::Stop(size_t line, std::string message) {
  stopped_ = true;
  // The line TakeLine was given may be a view of this buffer, so it must not be read after this
  // call.
  pending_.clear();
  pending_.shrink_to_fit();
  return CsvProblem{line, std::move(message)};
}

std::optional<CsvProblem> CsvReader::Feed(std::string_view piece) {
  while (!stopped_ && !piece.empty()) {
    const size_t end = piece.find('\n');
    if (end == std::string_view::npos) {
      // A piece ending inside a line waits here: "Ana,1" and then "2\nBia" give the line
      // "Ana,12\n" and leave "Bia" waiting. The size check bounds what can pile up without a line
      // break.
      pending_.append(piece);
      if (pending_.size() > kMaxRecordBytes)
        return Stop(CurrentLine(), Tr(kLineTooLong));
      return std::nullopt;
    }
    std::optional<CsvProblem> problem;
    if (pending_.empty()) {
      problem = TakeLine(piece.substr(0, end + 1));
    } else {
      pending_.append(piece.substr(0, end + 1));
      problem = TakeLine(pending_);
      pending_.clear();
    }
    if (problem) return problem;
    piece.remove_prefix(end + 1);
  }
  return std::nullopt;
}

std::optional<CsvProblem> CsvReader::TakeLine(std::string_view line) {
  ++line_;
  if (line.size() > kMaxRecordBytes)
    return Stop(line_, Tr(kLineTooLong));
  // libcsv reports no record for an empty line between records, so such a line must not become a
  // record's start. Inside a quoted value it is content and counts below.
  if (betweenRecords_ && !IsEmptyLine(line)) {
    recordLine_ = line_;
    recordBytes_ = 0;
    betweenRecords_ = false;
  }
  if (!betweenRecords_) {
    // The sum runs over all lines of the record, because a missing closing quote makes the
    // following lines part of one value.
    recordBytes_ += line.size();
    if (recordBytes_ > kMaxRecordBytes)
      return Stop(recordLine_, Tr("a quoted value that starts here runs on for more than 64 KiB: its closing "
                                  "quote is missing"));
  }
  recordEnded_ = false;
  // A return below the length passed means that parsing stopped at an error.
  if (csv_parse(parser_.get(), line.data(), line.size(), OnValue, OnRecordEnd, this) != line.size()) {
    const int error = csv_error(parser_.get());
    if (error != CSV_EPARSE) return Stop(line_, csv_strerror(error));
    return Stop(line_, Tr("the quoting is broken: a quote inside a value that does not start with one, or text "
                          "after a closing quote"));
  }
  if (recordEnded_) betweenRecords_ = true;
  return std::nullopt;
}

std::optional<CsvProblem> CsvReader::Finish() {
  if (stopped_) return std::nullopt;
  if (!pending_.empty()) {
    // Moved out first because a problem in TakeLine clears pending_ while the line is still in
    // use.
    const std::string last = std::move(pending_);
    pending_.clear();
    if (std::optional<CsvProblem> problem = TakeLine(last)) return problem;
  }
  // The last record may end without a line break; the parser hands it over now.
  if (csv_fini(parser_.get(), OnValue, OnRecordEnd, this) != 0)
    return Stop(recordLine_, Tr("a quoted value is not closed"));
  // Later calls to Feed or Finish now do nothing, so the parser is not finished twice.
  stopped_ = true;
  return std::nullopt;
}

std::optional<CsvProblem> CsvReader::Read(std::string_view text, char separator, const RecordFn& onRecord) {
  CsvReader reader(separator, onRecord);
  if (std::optional<CsvProblem> problem = reader.Feed(text)) return problem;
  return reader.Finish();
}

}  // namespace cadastro

#include "CsvReader.h"

#include <csv.h>

#include <memory>

namespace cadastro {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// How many lines pass between two progress reports.
constexpr size_t kProgressLines = 4096;

struct ParseState {
  const CsvReader::RecordFn* onRecord = nullptr;
  std::vector<std::string> values;
  size_t recordLine = 0;     // the line the record under way starts on
  bool recordEnded = false;  // a record ended in the text fed last
};

void OnValue(void* text, size_t length, void* data) {
  static_cast<ParseState*>(data)->values.emplace_back(static_cast<const char*>(text), length);
}

void OnRecordEnd(int /*terminator*/, void* data) {
  auto* state = static_cast<ParseState*>(data);
  (*state->onRecord)(state->recordLine, state->values);
  state->values.clear();
  state->recordEnded = true;
}

// No character counts as a blank to strip: a value is what the file holds.
int NoBlanks(unsigned char) { return 0; }

bool IsEmptyLine(std::string_view line) { return line == "\n" || line == "\r\n"; }

struct ParserDeleter {
  void operator()(csv_parser* p) const {
    csv_free(p);
    delete p;
  }
};

}  // namespace

std::optional<CsvProblem> CsvReader::Read(std::string_view text, const RecordFn& onRecord,
                                          const ProgressFn& onProgress) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());

  auto* raw = new csv_parser;
  if (csv_init(raw, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    delete raw;  // csv_init fails only without memory, before allocating any
    return CsvProblem{1, "out of memory"};
  }
  std::unique_ptr<csv_parser, ParserDeleter> parser(raw);
  csv_set_space_func(parser.get(), NoBlanks);

  ParseState state;
  state.onRecord = &onRecord;
  // The text is handed to the parser one line at a time, so that the line a
  // record starts on is known: the first line fed while no record is under
  // way, empty lines (which the parser skips) aside.
  bool betweenRecords = true;
  size_t lineNumber = 0;
  for (size_t position = 0; position < text.size();) {
    size_t end = text.find('\n', position);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(position, end - position);
    ++lineNumber;
    if (betweenRecords && !IsEmptyLine(line)) {
      state.recordLine = lineNumber;
      betweenRecords = false;
    }
    state.recordEnded = false;
    if (csv_parse(parser.get(), line.data(), line.size(), OnValue, OnRecordEnd, &state) != line.size()) {
      const int error = csv_error(parser.get());
      if (error != CSV_EPARSE) return CsvProblem{lineNumber, csv_strerror(error)};
      return CsvProblem{lineNumber,
                        "the quoting is broken: a quote inside a value that does not start with "
                        "one, or text after a closing quote"};
    }
    if (state.recordEnded) betweenRecords = true;
    position = end;
    if (onProgress && lineNumber % kProgressLines == 0) onProgress(position);
  }
  // The last record may end without a line break; the parser hands it over now.
  if (csv_fini(parser.get(), OnValue, OnRecordEnd, &state) != 0)
    return CsvProblem{state.recordLine, "a quoted value is not closed"};
  if (onProgress) onProgress(text.size());
  return std::nullopt;
}

}  // namespace cadastro

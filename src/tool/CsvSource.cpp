/*
 * Settles a CSV file's encoding and separator when it is opened, then streams the decoded text
 * into an import. The constructor looks for a byte-order mark in the first piece, may scan the
 * whole file to tell whether it is UTF-8, and tries separators on the decoded first piece; Read
 * then passes every piece through TextDecoder and CsvReader to ImportRows. These passes share one
 * descriptor and one buffer, so a later pass must rewind first. Unusable options and files throw,
 * while trouble inside the text goes to StopReading with its line.
 */
#include "CsvSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "CsvReader.h"
#include "Exceptions.h"
#include "SystemErrorText.h"
#include "FieldText.h"
#include "HeaderNames.h"
#include "TextEncoding.h"
#include "ToolErrors.h"
#include "Translate.h"

namespace cadastro {
namespace {

// Also bounds the choice of separator, which sees the first piece alone.
constexpr size_t kPieceBytes = size_t{64} * 1024;

// The separators a header line is tried with, the first preferred on a tie.
constexpr char kSeparators[] = {',', ';', '\t'};

std::string SeparatorName(char separator) {
  return separator == '\t' ? std::string("tab") : "'" + std::string(1, separator) + "'";
}

// A shell passes \t as two characters, so that spelling is taken as a tab too. The quote and line
// breaks are refused because CSV gives them their own meaning, and a character of several UTF-8
// bytes fails the size test.
std::optional<char> SeparatorNamed(const std::string& name) {
  if (name == "tab" || name == "\\t" || name == "\t") return '\t';
  if (name.size() == 1 && name != "\"" && name != "\n" && name != "\r") return name[0];
  return std::nullopt;
}

// The file, read from its start in pieces, closed at the end.
class InputFile {
 public:
  explicit InputFile(const std::string& name) : name_(name), fd_(open(name.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd_ < 0) Fail(errno == ENOENT ? Tr("no such file") : SystemErrorText(errno));
    struct stat st {};
    if (fstat(fd_, &st) != 0) Fail(SystemErrorText(errno));
    // Opening a folder read-only succeeds, so only this test refuses it before the first read.
    if (S_ISDIR(st.st_mode)) Fail(Tr("it is a folder"));
    size_ = static_cast<size_t>(st.st_size);
  }
  ~InputFile() { close(fd_); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  size_t Size() const { return size_; }
  void Rewind() {
    if (lseek(fd_, 0, SEEK_SET) != 0) Fail(SystemErrorText(errno));
  }
  // The next piece; empty at the end.
  std::string_view Next() {
    for (;;) {
      const ssize_t got = read(fd_, buffer_, sizeof buffer_);
      if (got >= 0) return std::string_view(buffer_, static_cast<size_t>(got));
      if (errno != EINTR) Fail(SystemErrorText(errno));
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw EFOpenError(Format(Tr("Cannot open file %1: %2"), name_, why));
  }
  std::string name_;
  int fd_;
  size_t size_ = 0;
  char buffer_[kPieceBytes];
};

// Whether the file, from its start, is UTF-8 text. The look stops early at a
// NUL byte or a line too long for CSV text of clients, whose reading then
// refuses the file anyway.
bool ReadsAsUtf8(InputFile& file) {
  std::string text;
  size_t lineLength = 0;
  for (std::string_view piece = file.Next(); !piece.empty(); piece = file.Next()) {
    text.append(piece);
    // A character cut at the piece's end waits for the next piece.
    size_t whole = text.size();
    // Looks back for the lead byte of the last character. If the text ends in E2 82, 82 is passed
    // over, E2 announces 3 bytes with only 2 there, and both are held back. Three steps are
    // enough, since a four-byte character whose lead is further back is complete.
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const auto byte = static_cast<unsigned char>(text[text.size() - back]);
      if (byte < 0x80) break;
      if (byte >= 0xC0) {
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        if (length > back) whole = text.size() - back;
        break;
      }
    }
    const std::string checked = text.substr(0, whole);
    // A NUL byte is no text in any encoding: the reading refuses it.
    if (checked.find('\0') != std::string::npos) return true;
    if (!IsValidUtf8(checked)) return false;
    const size_t lastBreak = checked.rfind('\n');
    // Carries the open line's length from piece to piece: "ab\ncd" leaves 2, and "ef" after it
    // makes 4.
    lineLength = lastBreak == std::string::npos ? lineLength + checked.size() : checked.size() - lastBreak - 1;
    if (lineLength > CsvReader::kMaxRecordBytes) return true;
    text.erase(0, whole);
  }
  // Bytes still held here are a character the file's end cut off, so the file is not UTF-8. An
  // empty file passes.
  return text.empty();
}

class CsvSource : public ImportSource {
 public:
  CsvSource(const std::string& fileName, const ImportSourceOptions& options, const HeaderNames& names)
      : file_(fileName), fileName_(fileName) {
    if (!options.encoding.empty()) {
      std::optional<TextEncoding> named = EncodingNamed(options.encoding);
      if (!named)
        throw UsageError(Format(Tr("--encoding %1: the tool reads %2"), options.encoding, kEncodingNames));
      encoding_ = *named;
    }
    std::optional<char> separator;
    if (!options.separator.empty()) {
      separator = SeparatorNamed(options.separator);
      if (!separator)
        throw UsageError(Format(Tr("--separator %1: give one character, such as ';', or tab"), options.separator));
    }

    // Copied, because the UTF-8 scan below reuses the buffer before ChooseSeparator needs this
    // text.
    const std::string start(file_.Next());
    if (auto mark = ByteOrderMark(start)) {
      // A byte-order mark says what the file is, whatever else was said.
      if (mark->first == TextEncoding::kUtf16Le && encoding_ == TextEncoding::kUtf16Be)
        mark->first = TextEncoding::kUtf16Be;
      encoding_ = mark->first;
      skip_ = mark->second;
    } else if (options.encoding.empty()) {
      file_.Rewind();
      // The whole file is scanned because the first accented letter may come far down. An encoding
      // the user gave skips this scan, and Read reports the bytes that do not fit it.
      if (!ReadsAsUtf8(file_)) {
        encoding_ = TextEncoding::kWindows1252;
        note_ = Format(Tr("%1 is not UTF-8 text: read as Windows-1252 (--encoding names another encoding)"), fileName);
      }
    }
    // Must come last: it decodes with encoding_ and starts after skip_ bytes.
    ChooseSeparator(start, options.headerRow, names, separator);
  }

  const char* RowMessage() const override { return TrLater("line %1: %2"); }
  std::string RowNumbers(const std::string& numbers, size_t count) const override {
    return Format(TrPlural("line %1", "lines %1", count), numbers);
  }
  bool FullRows() const override { return true; }
  // In bytes of the file, the same measure Read passes to progress.
  size_t Length() const override { return file_.Size(); }

  void Read(ImportRows& rows, const ProgressFn& progress) override {
    if (!note_.empty()) rows.Note(note_);
    if (separatorProblem_) {
      rows.StopReading(*separatorProblem_);
      return;
    }
    file_.Rewind();
    TextDecoder decoder(encoding_);
    CsvReader reader(separator_, [&](size_t line, std::vector<std::string>& values) {
      rows.TakeRow(line, values);
    });
    size_t done = 0;
    // A copy to count down, so that skip_ stays whole for another Read. It runs over several
    // pieces if the first is shorter than the mark.
    size_t skip = skip_;
    std::string text;
    for (std::string_view piece = file_.Next(); !piece.empty(); piece = file_.Next()) {
      done += piece.size();
      const size_t skipped = std::min(skip, piece.size());
      piece.remove_prefix(skipped);
      skip -= skipped;
      text.clear();
      const bool decoded = decoder.Decode(piece, text);
      // The text before a NUL is fed first, so its rows are taken, an earlier problem wins, and
      // CurrentLine is right: after "a\nb" it gives 2.
      if (const size_t nul = text.find('\0'); nul != std::string::npos) {
        text.resize(nul);
        if (std::optional<CsvProblem> problem = reader.Feed(text)) return rows.StopReading(*problem);
        return rows.StopReading({reader.CurrentLine(), NulMessage()});
      }
      if (std::optional<CsvProblem> problem = reader.Feed(text)) return rows.StopReading(*problem);
      // Tested only after Feed, so that a problem in the text decoded before the bad byte is told
      // first.
      if (!decoded) return rows.StopReading({reader.CurrentLine(), BadByteMessage(decoder.BadByte())});
      if (progress) progress(done);
    }
    // Comes before reader.Finish, which would otherwise hand over the last record although its end
    // is missing.
    if (!decoder.Finish())
      return rows.StopReading({reader.CurrentLine(), Format(Tr("the file ends inside a character of %1: it was cut "
                                                                  "short"),
                                                               EncodingName(encoding_))});
    if (std::optional<CsvProblem> problem = reader.Finish()) rows.StopReading(*problem);
  }

 private:
  // The separator with which a line that may be the header (one of the first
  // kHeaderSearchRows, or the one --header-row gives) names the most register
  // columns; when none names any, the one that splits the first line that is
  // not empty into the most values (the refusal then quotes them).
  void ChooseSeparator(const std::string& start, size_t headerRow, const HeaderNames& names,
                       std::optional<char> given) {
    std::string text;
    TextDecoder decoder(encoding_);
    // The result is ignored on purpose: Read meets the same bad byte again and reports it with its
    // line.
    decoder.Decode(std::string_view(start).substr(skip_), text);
    std::vector<std::pair<size_t, std::string>> lines;  // the lines the header may be on, with their numbers
    size_t firstWithText = 0;
    for (size_t begin = 0, number = 1; begin < text.size(); ++number) {
      const size_t end = std::min(text.find('\n', begin), text.size());
      std::string line = text.substr(begin, end - begin);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (firstWithText == 0 && !line.empty()) firstWithText = number;
      // Lines count from 1, so a headerRow of 0 means none was given.
      if (headerRow > 0 ? number == headerRow : number <= kHeaderSearchRows)
        lines.emplace_back(number, std::move(line));
      if (number >= std::max(headerRow, kHeaderSearchRows)) break;
      begin = end + 1;
    }
    struct Reading {
      char separator;
      size_t named;
      size_t values;  // on the first line with text
      size_t line;    // where it names the most
    };
    const auto readWith = [&](char separator) {
      Reading reading{separator, 0, 0, firstWithText > 0 ? firstWithText : 1};
      for (const auto& [number, line] : lines) {
        bool first = true;  // a line holds one record, unless a quote is left open
        // Each line is read on its own, so a quote left open cannot swallow the next ones. A
        // problem is ignored here; the record counts only if it was completed.
        CsvReader::Read(line, separator, [&, number = number](size_t, std::vector<std::string>& values) {
          if (!std::exchange(first, false)) return;
          if (number == firstWithText) reading.values = values.size();
          // Strictly more, so the earliest of equally good lines is kept.
          if (const size_t named = names.NamedCount(values); named > reading.named) {
            reading.named = named;
            reading.line = number;
          }
        });
      }
      return reading;
    };
    Reading best = readWith(kSeparators[0]);
    for (char separator : kSeparators) {
      const Reading reading = readWith(separator);
      // For "a,b;c;d" with no column named, the comma gives 2 values, the semicolon 3 and the tab
      // 1, so the semicolon wins. A single named column outweighs any number of values.
      if (reading.named > best.named || (best.named == 0 && reading.named == 0 && reading.values > best.values))
        best = reading;
    }
    separator_ = best.separator;
    if (!given) return;
    separator_ = *given;
    // The user's separator stands unless another names more columns; a tie, even at none, is no
    // problem. The constructor only keeps the problem, and Read reports it.
    if (best.named > readWith(*given).named)
      separatorProblem_ = CsvProblem{best.line, Format(Tr("the values seem separated by %1, not %2: use "
                                                          "--separator %1"),
                                                       SeparatorName(best.separator), SeparatorName(*given))};
  }

  std::string NulMessage() const {
    if (encoding_ == TextEncoding::kUtf16Le || encoding_ == TextEncoding::kUtf16Be)
      return Tr("a NUL byte: this is not CSV text");
    // In UTF-16, plain Latin letters carry a zero byte ("N" is 4E 00 in little-endian order),
    // hence the hint when another encoding was used.
    return Tr("a NUL byte: this is not CSV text (if it is UTF-16 text without a byte-order mark, give --encoding "
              "utf-16le)");
  }

  std::string BadByteMessage(unsigned char byte) const {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", byte);
    // A note exists only when Windows-1252 was the fallback after the UTF-8 test failed, so the
    // byte fits neither.
    if (!note_.empty())
      return Format(Tr("the byte %1 is neither UTF-8 nor Windows-1252 text: give the file's encoding with "
                       "--encoding (%2)"),
                    hex, kEncodingNames);
    return Format(Tr("the byte %1 is no character of %2: give the file's encoding with --encoding (%3)"), hex,
                  EncodingName(encoding_), kEncodingNames);
  }

  // Declared first, so the file is opened before the options are checked: a missing file is told
  // before an unknown encoding.
  InputFile file_;
  std::string fileName_;
  TextEncoding encoding_ = TextEncoding::kUtf8;
  size_t skip_ = 0;  // the byte-order mark
  char separator_ = ',';
  std::string note_;
  std::optional<CsvProblem> separatorProblem_;
};

}  // namespace

std::unique_ptr<ImportSource> OpenCsvSource(const std::string& fileName, const ImportSourceOptions& options,
                                            const HeaderNames& names) {
  return std::make_unique<CsvSource>(fileName, options, names);
}

}  // namespace cadastro

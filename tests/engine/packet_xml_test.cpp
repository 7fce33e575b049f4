// The XML reader takes what people and other tools may reasonably write,
// refuses everything else with the line and the reason, and cannot be made
// to expand entities, recurse or crash.
#include <gtest/gtest.h>

#include <string>

#include "Packet.h"
#include "TableData.h"

namespace ds {
namespace {

const std::string kBase =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<table version=\"1\">\n"
    "<columns>\n"
    "<column name=\"Nome\" type=\"string\" width=\"20\" attributes=\"unnamed\"/>\n"
    "<column name=\"Cidade\" type=\"string\" width=\"5\"/>\n"
    "</columns>\n"
    "<params>\n"
    "<param name=\"DISABLE_DELETES\" value=\"\" boolean=\"true\"/>\n"
    "</params>\n"
    "<rows>\n"
    "<row c0=\"Ana\" c1=\"Faro\"/>\n"
    "<row status=\"1\" c0=\"Rui\"/>\n"
    "</rows>\n"
    "<log>\n"
    "<insert row=\"1\"/>\n"
    "</log>\n"
    "</table>\n";

// The message is copied out whatever the result, so a caller can print it after a failed check or
// compare it with another reading's message.
int Read(const std::string& bytes, TableData& t, std::string& error) {
  // Pointer and length are passed separately so that a zero byte inside the document reaches the
  // reader instead of ending the text early.
  const Status read = ReadPacket(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), t);
  error = read.message();
  return read.code();
}

// Changes the first match and no other, working on its own copy so that kBase stays intact for the
// next case. A search text must therefore be long enough to hit the right place first: width="5"
// finds Cidade, since Nome has width="20".
std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  // A text that isn't found is recorded as a failure, but the function goes on and returns the
  // input unchanged. ASSERT_NE can't be used here because it needs a function that returns void.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// The refusal tests depend on this one: if the base document had a fault of its own, an edited
// copy could be refused for that fault and not for the edit.
TEST(XmlPacket, TheBaseDocumentIsValid) {
  TableData t;
  std::string error;
  // The fatal form of the check stops the test here, because the lines below index rows and
  // columns that exist after a successful read.
  ASSERT_EQ(Read(kBase, t, error), DS_OK) << error;
  ASSERT_EQ(t.row_count(), 2u);
  EXPECT_EQ(t.text(0, 1), "Faro");
  // Row 1 has no c1 attribute, and a cell left out is read as null, not as an empty text.
  EXPECT_TRUE(t.is_null(1, 1));
  EXPECT_EQ(t.status(1), unsigned{DS_ROW_INSERTED});
  EXPECT_EQ(t.columns[0].attributes, unsigned{DS_ATTR_UNNAMED});
  ASSERT_EQ(t.params.size(), 1u);
  EXPECT_TRUE(t.params[0].is_true_boolean);
}

TEST(XmlPacket, MalformedDocumentsAreRefusedWithAReason) {
  // Each case replaces one piece of the base document and names a fragment of the message that
  // must result. The texts are plain C strings and can't hold a zero byte, so that fault has its
  // own test.
  const struct {
    const char* from;
    const char* to;
    const char* message;
  } kCases[] = {
      {"</rows>", "</row>", "line 13, column 3: the XML is not well-formed"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "", "neither the binary signature nor an XML declaration"},
      {"version=\"1.0\" encoding", "version=\"1.1\" encoding", "must give version=\"1.0\""},
      {"encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"", "encoding 'ISO-8859-1' is not supported"},
      {"<table version=\"1\">", "<!DOCTYPE table [<!ENTITY x \"y\">]>\n<table version=\"1\">",
       "line 2: document type declarations are not accepted"},
      {"c0=\"Ana\"", "c0=\"&x;\"", "line 11: <row>: row 0: the text of column 'Nome' holds the unknown entity '&x;'"},
      {"c0=\"Ana\"", "c0=\"A&#0;\"", "reference to U+0000"},
      {"c0=\"Ana\"", "c0=\"A&#1;\"", "reference to U+0001"},
      {"c0=\"Ana\"", "c0=\"&#xD800;\"", "reference to U+D800"},
      {"c0=\"Ana\"", "c0=\"&#xFFFE;\"", "reference to U+FFFE"},
      {"c0=\"Ana\"", "c0=\"&#1114112;\"", "past U+10FFFF"},
      {"c0=\"Ana\"", "c0=\"&#99999999999999999999;\"", "past U+10FFFF"},
      {"c0=\"Ana\"", "c0=\"&#x41\"", "malformed character reference"},
      {"c0=\"Ana\"", "c0=\"&#;\"", "malformed character reference"},
      {"c0=\"Ana\"", "c0=\"A\x01\"", "control character U+0001"},
      {"c0=\"Ana\"", "c0=\"A\xC3\"", "not valid UTF-8"},
      {"c0=\"Ana\"", "c0=\"A\xEF\xBF\xBF\"", "the character U+FFFF"},
      {"<table version=\"1\">", "<tabela version=\"1\">", "not well-formed"},
      {"<table version=\"1\">\n<columns>", "<tabela version=\"1\">\n<columns>", "not well-formed"},
      {"<table version=\"1\">", "<table version=\"2\">", "version '2' is not supported"},
      {"<table version=\"1\">", "<table>", "the attribute 'version' is missing"},
      {"<params>", "<extra/><params>", "unknown element <extra>"},
      {"<params>", "<rows/><params>", "<params> is out of order or repeated"},
      {"<columns>", "<params/><columns>", "<columns> must come first"},
      {"<rows>\n<row c0=\"Ana\" c1=\"Faro\"/>\n<row status=\"1\" c0=\"Rui\"/>\n</rows>\n", "", "<rows> is missing"},
      {"type=\"string\" width=\"5\"", "type=\"integer\" width=\"5\"", "column 'Cidade' has the unknown type 'integer'"},
      // One range for the width, whatever is wrong with it.
      {"width=\"5\"", "width=\"5x\"", "'width' must be a whole number from 1 to 8192, not '5x'"},
      {"width=\"5\"", "width=\"9000\"", "'width' must be a whole number from 1 to 8192, not '9000'"},
      {"width=\"5\"", "width=\"0\"", "'width' must be a whole number from 1 to 8192, not '0'"},
      {"width=\"5\"", "width=\"5\" size=\"5\"", "<column>: unknown attribute 'size'"},
      {"width=\"5\"", "width=\"5\" name-hex=\"41\"", "the attribute 'name' is given twice"},
      {"attributes=\"unnamed\"", "attributes=\"unnamed secret\"", "unknown column attribute 'secret'"},
      {"attributes=\"unnamed\"", "attributes=\"unnamed unnamed\"", "repeated column attribute 'unnamed'"},
      {"name=\"Cidade\"", "name=\"NOME\"", "the column name 'NOME' appears twice"},
      {"name=\"Cidade\"", "name=\"\"", "empty name"},
      {"boolean=\"true\"", "boolean=\"yes\"", "must be \"true\" or \"false\""},
      {"<param name", "<param value=\"1\"/>\n<param name", "the attribute 'name' is missing"},
      {"c1=\"Faro\"", "c1=\"Faro\" c1=\"Faro\"", "column 'Cidade' is given twice"},
      {"c1=\"Faro\"", "c1=\"Faro\" c1-hex=\"41\"", "column 'Cidade' is given twice"},
      {"c1=\"Faro\"", "c2=\"Faro\"", "the cell 'c2' names no column (there are 2)"},
      {"c1=\"Faro\"", "c01=\"Faro\"", "unknown attribute 'c01'"},
      {"c1=\"Faro\"", "c1x=\"Faro\"", "unknown attribute 'c1x'"},
      {"c1=\"Faro\"", "cidade=\"Faro\"", "unknown attribute 'cidade'"},
      {"c1=\"Faro\"", "c1=\"Lisboa\"", "row 0: the text has 6 characters, more than the width 5 of column 'Cidade'"},
      {"c1=\"Faro\"", "c1-hex=\"414\"", "an odd number of digits"},
      {"c1=\"Faro\"", "c1-hex=\"4G\"", "not a hex digit"},
      {"c1=\"Faro\"", "c1-hex=\"4100\"", "hex form that spells a NUL"},
      {"c1=\"Faro\"", "c1-hex=\"C3\"", "hex form that is not valid UTF-8"},
      {"status=\"1\"", "status=\"x\"", "row 1: the status must be a whole number, not 'x'"},
      {"status=\"1\"", "status=\"16\"", "row 1: unknown row status 16"},
      {"status=\"1\"", "status=\"1\" status=\"1\"", "row 1: the status is given twice"},
      {"status=\"1\" ", "", "row 1 is stored as unchanged but the change log makes it inserted"},
      {"<insert row=\"1\"/>", "<insert row=\"1\"/><delete row=\"7\"/>", "deletes row 7, which does not exist"},
      {"<insert row=\"1\"/>", "<insert row=\"1\"/><modify row=\"2\"/>", "'replaced' is missing"},
      {"<insert row=\"1\"/>", "<insert row=\"1\" replaced=\"0\"/>", "only <modify> names a replaced row"},
      {"<insert row=\"1\"/>", "<update row=\"1\"/>", "<log>: unknown element <update>"},
      {"<insert row=\"1\"/>", "<insert row=\"-1\"/>", "must be a whole number"},
      {"<insert row=\"1\"/>", "<insert row=\"4294967296\"/>", "must be a whole number from 0 to 4294967295"},
      {"<rows>\n", "<rows count=\"3\">\n", "<rows>: the count says 3 rows but 2 follow"},
      {"<rows>\n", "<rows count=\"4294967295\">\n", "the count says 4294967295 rows but 2 follow"},
      {"<rows>\n", "<rows count=\"two\">\n", "the attribute 'count' must be a whole number"},
      {"<log>\n", "<log count=\"2\">\n", "<log>: the count says 2 entries but 1 follow"},
      {"<columns>\n", "<columns count=\"2\">\n", "<columns>: unknown attribute 'count'"},
      {"<rows>\n", "<rows>\nhello\n", "<rows>: unexpected text"},
      {"<rows>\n", "<rows><![CDATA[<row/>]]>\n", "<rows>: unexpected text"},
      {"<row c0=\"Ana\"", "<line c0=\"Ana\"", "<rows>: unknown element <line>"},
      {"c1=\"Faro\"/>", "c1=\"Faro\"><row/></row>", "line 11: <row>: unexpected content inside the element"},
      {"width=\"5\"/>", "width=\"5\">Cidade</column>", "<column>: unexpected content inside the element"},
      {"<insert row=\"1\"/>", "<insert row=\"1\">1</insert>", "<insert>: unexpected content inside the element"},
      {"</table>\n", "</table>\n<table version=\"1\"/>\n", "a second top element <table>"},
      {"</table>\n", "</table>\ntail\n", "text outside the top element"},
  };
  // Several cases differ in a single detail, so the fragment matters as much as the error code:
  // Lisboa must fail for having 6 characters against a width of 5, not for some other reason.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    const std::string doc = Replaced(kBase, c.from, c.to);
    // A new table for each case, so that the counts checked below come from this reading and not
    // from an earlier one.
    TableData t;
    std::string error;
    EXPECT_EQ(Read(doc, t, error), DS_EBADPACKET);
    // Searching backwards from position 0 can match at position 0 alone, so this tests that the
    // message starts with the prefix.
    EXPECT_EQ(error.rfind("Invalid data packet: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // A refusal must leave no part of the document behind, even when the fault comes after columns
    // and rows that were good, as with a wrong log entry.
    EXPECT_EQ(t.column_count(), 0);
    EXPECT_EQ(t.row_count(), 0u);

    // A comment among the rows makes the reader parse the document whole
    // instead of a slice at a time; the verdict must not change.
    const size_t rows = doc.find("<rows");
    // Finds the end of the opening <rows> tag, with or without attributes. When the case has
    // removed the section, npos is handed on and the second reading is skipped.
    const size_t open_end = rows == std::string::npos ? rows : doc.find('>', rows);
    // A self-closing <rows/> has no inside where a comment could go, so it is left out. The index
    // can't fall below zero because the '>' lies after "<rows".
    if (open_end != std::string::npos && doc[open_end - 1] != '/') {
      std::string whole = doc;
      whole.insert(open_end + 1, "<!---->");
      std::string whole_error;
      EXPECT_EQ(Read(whole, t, whole_error), DS_EBADPACKET);
      EXPECT_EQ(whole_error, error);
    }
  }
}

TEST(XmlPacket, NulByteIsRefused) {
  // The explicit length carries the string past the zero byte. Built from the pointer alone it
  // would end after the A, and the test would no longer contain a NUL.
  const std::string doc = Replaced(kBase, "c0=\"Ana\"", std::string("c0=\"A\0na\"", 8));
  TableData t;
  std::string error;
  EXPECT_EQ(Read(doc, t, error), DS_EBADPACKET);
  // The expected position counts from zero over the whole document: c, 0, =, the quote and A take
  // offsets 0 to 4 from the start of the attribute, so the NUL is at offset 5.
  const std::string at = "NUL byte at byte " + std::to_string(kBase.find("c0=\"Ana\"") + 5);
  EXPECT_NE(error.find(at), std::string::npos) << error;
}

// Characters and layout that other writers (or a person with an editor)
// produce are read as they mean: a byte-order mark, blank lines before the
// declaration, comments, single quotes, hex references, &apos;, attributes in
// any order, optional sections left out. Literal tabs and line breaks in a
// value are kept as written rather than folded to blanks, and trailing blanks
// are trimmed as the table trims them.
TEST(XmlPacket, ReasonableHandWrittenDocumentsAreRead) {
  // The line breaks are mixed on purpose, LF at the top and CRLF below, and each row tries one
  // thing: entities, literal white space, trailing blanks, the hex form and a row without cells.
  const std::string doc =
      "\xEF\xBB\xBF\n  <?xml version='1.0' encoding='utf-8' standalone='yes'?>\n"
      "<!-- written by hand -->\n"
      "<table version='1'>\r\n"
      "  <columns><column width='20' type='string' name='Nome'/></columns>\r\n"
      "  <rows>\r\n"
      "    <row c0='&#x41;na &apos;&quot;&lt;&gt;&amp;'/>\r\n"
      "    <row c0='a\tb\r\nc'/>\r\n"
      "    <row c0='S\xC3\xA3o   '/>\r\n"
      "    <row c0-hex='C3A3'/>\r\n"
      "    <row/>\r\n"
      "  </rows>\r\n"
      "</table>";
  TableData t;
  std::string error;
  ASSERT_EQ(Read(doc, t, error), DS_OK) << error;
  ASSERT_EQ(t.row_count(), 5u);
  EXPECT_EQ(t.text(0, 0), "Ana '\"<>&");
  // The tab and the CR LF pair must come back byte for byte, although XML's own attribute rules
  // would turn them into blanks.
  EXPECT_EQ(t.text(1, 0), "a\tb\r\nc");
  EXPECT_EQ(t.text(2, 0), "S\xC3\xA3o");
  // The hex digits spell the UTF-8 bytes of the text, not a code point: C3 A3 is the single letter
  // ã.
  EXPECT_EQ(t.text(3, 0), "\xC3\xA3");
  EXPECT_TRUE(t.is_null(4, 0));
  EXPECT_TRUE(t.params.empty());
  EXPECT_TRUE(t.log.empty());
}

// A long document is read a slice of rows at a time; a fault far into it is
// still reported at its own line and row, and rows split by a comment are
// read all the same.
TEST(XmlPacket, LongDocumentsReportTheLineOfAFault) {
  // The faulty row lies five sixths of the way in, so many good rows have been taken before the
  // reader meets it.
  const int kRows = 30000, kBad = 25000;
  std::string rows;
  for (int i = 0; i < kRows; ++i) rows += "<row c0=\"Cliente " + std::to_string(i) + "\" c1=\"Faro\"/>\n";
  // Empties the rows section but keeps its tags, which gives the generated rows a place to go.
  const std::string head = Replaced(kBase, "<row c0=\"Ana\" c1=\"Faro\"/>\n<row status=\"1\" c0=\"Rui\"/>\n", "");
  auto document = [&](const std::string& body) {
    // The insert entry has to go as well: the generated row 1 has no status, and a log that calls
    // it inserted would make the document invalid before any fault is planted.
    return Replaced(Replaced(head, "<rows>\n", "<rows>\n" + body), "<insert row=\"1\"/>\n", "");
  };
  const int first_row_line = 11;
  TableData t;
  std::string error;
  ASSERT_EQ(Read(document(rows), t, error), DS_OK) << error;
  EXPECT_EQ(t.row_count(), size_t{kRows});
  EXPECT_EQ(t.text(kBad, 0), "Cliente " + std::to_string(kBad));

  // Must repeat the generated text exactly, since it is used as the search text. The closing quote
  // after the number ends the match at this row's own number.
  const std::string bad_row = "<row c0=\"Cliente " + std::to_string(kBad) + "\" c1=\"Faro\"/>";
  const std::string line = "line " + std::to_string(first_row_line + kBad) + ": ";
  // An empty message marks a replacement that must be accepted. The unclosed tag is checked for
  // its reason alone, without a line.
  const struct {
    std::string to, message;
  } kFaults[] = {
      {"<row c0=\"x\" c1=\"Lisboa\"/>", line + "<row>: row " + std::to_string(kBad) + ": the text has 6 characters"},
      {"<row c0=\"x\" c1=\"&bad;\"/>", line + "<row>: row " + std::to_string(kBad) + ": the text of column 'Cidade'"},
      {"<row c0=\"x\" c1=\"y\"><row/></row>", line + "<row>: unexpected content inside the element"},
      {"<row c0=\"x\" c1=\"y\"/", "not well-formed"},
      {"<row c0=\"x\" c1=\"y\"/><!-- a note --><row/>", ""},
  };
  for (const auto& f : kFaults) {
    SCOPED_TRACE(f.to);
    // The same table is read into again and again, so a good reading after several refusals must
    // also start from a clean state.
    const int status = Read(document(Replaced(rows, bad_row, f.to)), t, error);
    if (f.message.empty()) {
      EXPECT_EQ(status, DS_OK) << error;
      // The replacement puts two rows where one was, with a comment between them, hence 30001.
      EXPECT_EQ(t.row_count(), size_t{kRows + 1});
    } else {
      EXPECT_EQ(status, DS_EBADPACKET);
      EXPECT_NE(error.find(f.message), std::string::npos) << error;
    }
  }
}

// The classic entity bomb: refused for its document type declaration, so
// nothing is ever expanded. Used without a declaration, the entity is unknown.
TEST(XmlPacket, EntityBombIsRefused) {
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE table [\n<!ENTITY a \"aaaaaaaaaa\">\n";
  // Defines b to j, each as ten references to the entity before it. With a worth 10 letters, b
  // would be 100 and j would be 10,000,000,000 if anything expanded them.
  for (int i = 1; i < 10; ++i) {
    bomb += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&" + std::string(1, static_cast<char>('a' + i - 1)) + ";";
    bomb += "\">\n";
  }
  bomb += "]>\n<table version=\"1\"><columns><column name=\"A\" type=\"string\" width=\"20\"/></columns>"
          "<rows><row c0=\"&j;\"/></rows></table>\n";
  TableData t;
  std::string error;
  EXPECT_EQ(Read(bomb, t, error), DS_EBADPACKET);
  EXPECT_NE(error.find("document type declarations are not accepted"), std::string::npos) << error;

  // The same reference in a document without a declaration gets past the first check, and must
  // then fail at the cell itself.
  const std::string undeclared = Replaced(kBase, "c0=\"Ana\"", "c0=\"&j;\"");
  EXPECT_EQ(Read(undeclared, t, error), DS_EBADPACKET);
  EXPECT_NE(error.find("unknown entity '&j;'"), std::string::npos) << error;
}

// A reader that called itself for each level could run out of stack at this depth and take the
// test program down, so finishing at all is part of what is tested.
TEST(XmlPacket, DeepNestingIsRefusedWithoutRecursion) {
  const int depth = 200000;
  std::string open, close;
  for (int i = 0; i < depth; ++i) open += "<a>", close += "</a>";
  const std::string head = "<?xml version=\"1.0\"?>\n<table version=\"1\"><columns>";
  const std::string tail = "</columns><rows/></table>\n";
  // Three shapes: properly closed, never closed but followed by the rest of the document, and cut
  // off right after the last opening tag.
  for (const std::string& doc : {head + open + close + tail, head + open + tail, head + open}) {
    TableData t;
    std::string error;
    EXPECT_EQ(Read(doc, t, error), DS_EBADPACKET);
    // The three shapes may be refused for different reasons, so it is enough that some reason is
    // given.
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace ds

namespace ds {
namespace {

// What the first bytes alone tell: every beginning of a packet the reader
// takes passes, and a refusal gives the reader's own message.
TEST(PacketStart, TheFirstBytesRefuseOnlyWhatCanBeginNoPacket) {
  const std::string binary("\x96\x19\xE0\xBD\x01", 5);
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string& packet : {kBase, bom + "\n  " + kBase, binary}) {
    // Starts from zero bytes, because a caller may ask before anything has arrived; too little
    // data is no ground for refusal. The short lengths also cut the byte-order mark and the
    // declaration in the middle.
    for (size_t n = 0; n <= std::min<size_t>(packet.size(), 64); ++n) {
      EXPECT_TRUE(CheckPacketStart(reinterpret_cast<const uint8_t*>(packet.data()), n).ok())
          << packet.substr(0, n);
    }
  }
  // An XML start followed by zeros, as a file with a hole after its first
  // bytes has it, is refused from those bytes too; a binary start is not.
  const std::string holed = kBase.substr(0, 40) + std::string(24, '\0');
  // Zeros after a binary start prove nothing wrong, while the same zeros after an XML start are
  // characters that XML can't hold.
  const std::string zeros = binary + std::string(8, '\0');
  EXPECT_TRUE(CheckPacketStart(reinterpret_cast<const uint8_t*>(zeros.data()), zeros.size()).ok());
  // These are near misses as well as plain rubbish: a longer name after <?xml, capital letters, a
  // byte-order mark broken off by a '<', and a signature that differs in its fourth byte.
  for (const std::string& refused :
       {std::string(64, '\0'), std::string("x"), std::string("<?xmlns"), std::string("<?XML "),
        bom.substr(0, 2) + "<", std::string("\x96\x19\xE0\xBE"), holed, bom + "  " + holed}) {
    std::string readError;
    TableData t;
    const Status start = CheckPacketStart(reinterpret_cast<const uint8_t*>(refused.data()), refused.size());
    EXPECT_EQ(start.code(), DS_EBADPACKET) << refused;
    // The code is not looked at here; the message alone is needed, to show that the early check
    // and the full reading tell the user the same thing.
    Read(refused, t, readError);
    EXPECT_EQ(start.message(), readError);
  }
}

}  // namespace
}  // namespace ds

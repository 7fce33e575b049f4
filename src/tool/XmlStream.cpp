#include "XmlStream.h"

#include <expat.h>

#include <cstring>
#include <limits>

#include "ToolErrors.h"
#include "ZipReader.h"

namespace cadastro {
namespace {

// Expat joins a namespace and a local name with this byte, which no XML name holds.
constexpr char kNamespaceSeparator = '\x01';

std::string_view LocalName(const char* name) {
  const char* separator = std::strrchr(name, kNamespaceSeparator);
  return separator ? std::string_view(separator + 1) : std::string_view(name);
}

XML_Parser Parser(void* parser) { return static_cast<XML_Parser>(parser); }

}  // namespace

const char* XmlAttribute(const char** attributes, std::string_view name) {
  for (const char** a = attributes; a[0]; a += 2)
    if (LocalName(a[0]) == name) return a[1];
  return nullptr;
}

// Expat calls C functions; they run the handler and keep what it throws
// until the parser has returned, since an exception must not cross expat.
struct XmlCallbacks {
  template <typename Call>
  static void Guarded(void* data, const Call& call) {
    auto& stream = *static_cast<XmlStream*>(data);
    if (stream.thrown_) return;
    try {
      call(stream);
    } catch (...) {
      stream.thrown_ = std::current_exception();
      XML_StopParser(Parser(stream.parser_), XML_FALSE);
    }
  }
  static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    Guarded(data, [&](XmlStream& s) {
      // Attribute names are passed without their namespace too, in place.
      for (const XML_Char** a = attributes; *a; a += 2) {
        const char* separator = std::strrchr(*a, kNamespaceSeparator);
        if (separator) *a = separator + 1;
      }
      s.handler_.Start(LocalName(name), attributes);
    });
  }
  static void End(void* data, const XML_Char* name) {
    Guarded(data, [&](XmlStream& s) { s.handler_.End(LocalName(name)); });
  }
  static void Text(void* data, const XML_Char* text, int length) {
    Guarded(data, [&](XmlStream& s) { s.handler_.Text(std::string_view(text, static_cast<size_t>(length))); });
  }
  static void Doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto& stream = *static_cast<XmlStream*>(data);
    stream.doctype_ = true;
    XML_StopParser(Parser(stream.parser_), XML_FALSE);
  }
};

XmlStream::XmlStream(XmlHandler& handler, std::string where)
    : handler_(handler), where_(std::move(where)), parser_(XML_ParserCreateNS(nullptr, kNamespaceSeparator)) {
  if (!parser_) throw std::bad_alloc();
  XML_Parser parser = Parser(parser_);
  XML_SetUserData(parser, this);
  XML_SetElementHandler(parser, XmlCallbacks::Start, XmlCallbacks::End);
  XML_SetCharacterDataHandler(parser, XmlCallbacks::Text);
  XML_SetStartDoctypeDeclHandler(parser, XmlCallbacks::Doctype);
}

XmlStream::~XmlStream() { XML_ParserFree(Parser(parser_)); }

void XmlStream::Feed(std::string_view piece) {
  // Expat takes an int's worth at a time.
  constexpr size_t kMost = std::numeric_limits<int>::max() / 2;
  while (piece.size() > kMost) {
    Parse(piece.data(), kMost, false);
    piece.remove_prefix(kMost);
  }
  Parse(piece.data(), piece.size(), false);
}

void XmlStream::Finish() { Parse("", 0, true); }

void XmlStream::Parse(const char* data, size_t size, bool last) {
  XML_Parser parser = Parser(parser_);
  const XML_Status status = XML_Parse(parser, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE);
  if (thrown_) std::rethrow_exception(thrown_);
  if (doctype_) throw ToolFailure(where_ + " holds a document type declaration, which no spreadsheet has");
  if (status == XML_STATUS_OK) return;
  throw ToolFailure(where_ + ", line " + std::to_string(XML_GetCurrentLineNumber(parser)) +
                    ": the XML is damaged (" + XML_ErrorString(XML_GetErrorCode(parser)) + ")");
}

void ReadXmlPart(ZipReader& zip, const std::string& part, XmlHandler& handler) {
  XmlStream stream(handler, zip.FileName() + ": " + part);
  zip.Read(part, [&](std::string_view piece) { stream.Feed(piece); });
  stream.Finish();
}

}  // namespace cadastro

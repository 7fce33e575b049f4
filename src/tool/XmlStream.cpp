#include "XmlStream.h"

#include <expat.h>

#include <cstring>
#include <limits>

#include "ToolErrors.h"
#include "Translate.h"
#include "ZipReader.h"

namespace cadastro {
namespace {

// A name without its prefix ("x:row" is "row"). The parts read here are
// written with their usual prefixes or none; expat's resolution of
// namespaces would cost a third of the reading and tell nothing more.
std::string_view LocalName(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? std::string_view(colon + 1) : std::string_view(name);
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
      // Attribute names are passed without their prefix too, in place; a
      // namespace declaration is no attribute of the element (its name,
      // "xmlns:r", would otherwise read as "r").
      const XML_Char** kept = attributes;
      for (const XML_Char** a = attributes; *a; a += 2) {
        if (std::strncmp(*a, "xmlns", 5) == 0 && ((*a)[5] == '\0' || (*a)[5] == ':')) continue;
        const char* colon = std::strchr(*a, ':');
        kept[0] = colon ? colon + 1 : *a;
        kept[1] = a[1];
        kept += 2;
      }
      *kept = nullptr;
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
    : handler_(handler), where_(std::move(where)), parser_(XML_ParserCreate(nullptr)) {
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
  if (doctype_)
    throw ToolFailure(Format(Tr("%1 holds a document type declaration, which no spreadsheet has"), where_));
  if (status == XML_STATUS_OK) return;
  // TRANSLATORS: %1 names a part of a file, %3 is the XML parser's own (English) reason.
  throw ToolFailure(Format(Tr("%1, line %2: the XML is damaged (%3)"), where_,
                           static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)),
                           XML_ErrorString(XML_GetErrorCode(parser))));
}

void ReadXmlPart(ZipReader& zip, const std::string& part, XmlHandler& handler,
                 const std::function<void(size_t)>& onProgress) {
  XmlStream stream(handler, zip.FileName() + ": " + part);
  zip.Read(part, [&](std::string_view piece) {
    stream.Feed(piece);
    if (onProgress) onProgress(zip.Position());
  });
  stream.Finish();
}

}  // namespace cadastro

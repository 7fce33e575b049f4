// XmlStream: the XML of a spreadsheet's part read as it is inflated, with
// expat, so that memory stays a few pieces' worth whatever the part's size
// (a tree of a million-row sheet would take gigabytes). Names reach the
// handler without their prefix: the parts read here use each local name in
// one meaning only. A document type declaration, which no spreadsheet
// part has, is refused, and with it every entity expansion.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace cadastro {

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // `attributes` alternate names (local) and values and end with a null.
  virtual void Start(std::string_view name, const char** attributes) = 0;
  virtual void End(std::string_view name) = 0;
  // Character data, in pieces that may split a text anywhere between characters.
  virtual void Text(std::string_view text) = 0;
};

// The value of the attribute whose local name is `name`, or null.
const char* XmlAttribute(const char** attributes, std::string_view name);

class XmlStream {
 public:
  // `where` names the part in messages ("clientes.xlsx: xl/workbook.xml").
  XmlStream(XmlHandler& handler, std::string where);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;

  // Feeds the next piece of the part. Whatever the handler throws passes
  // through, once the parser has stopped.
  // THROWS ToolFailure when the XML is not well-formed, with its line.
  void Feed(std::string_view piece);
  // Ends the part. THROWS ToolFailure when it is cut short.
  void Finish();

 private:
  void Parse(const char* data, size_t size, bool last);

  XmlHandler& handler_;
  std::string where_;
  void* parser_;
  std::exception_ptr thrown_;
  bool doctype_ = false;

  friend struct XmlCallbacks;
};

class ZipReader;

// Parses `part` of `zip` as it is inflated, telling `onProgress` (when
// given) the archive's position after each piece. THROWS what
// ZipReader::Read and XmlStream throw, and whatever the handler throws.
void ReadXmlPart(ZipReader& zip, const std::string& part, XmlHandler& handler,
                 const std::function<void(size_t)>& onProgress = nullptr);

}  // namespace cadastro

/*
 * Picks a stream form from a file name, folding ASCII letters by hand so that the locale plays no
 * part: "A.XML" gives DS_FORM_XML.
 */
#include "FileNameForm.h"

#include "PathParts.h"
#include "dsengine.h"

namespace cadastro {

int StreamFormForFileName(const std::string& name) {
  std::string extension = name.substr(ExtensionStart(name));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension == ".xml" ? DS_FORM_XML : DS_FORM_BINARY;
}

}  // namespace cadastro

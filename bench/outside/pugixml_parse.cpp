// The floor for reading a data file: pugixml's bare parse of the same bytes
// (the whole file read, then parsed with the default options), as a process
// of its own, so that its time from start to end compares with the
// program's start-up measured the same way.
//
//   pugixml_parse FILE
#include <cstdio>

#include <pugixml.hpp>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pugixml_parse FILE\n");
    return 2;
  }
  pugi::xml_document document;
  const pugi::xml_parse_result result = document.load_file(argv[1]);
  if (!result) {
    std::fprintf(stderr, "pugixml_parse: %s: %s\n", argv[1], result.description());
    return 1;
  }
  return 0;
}

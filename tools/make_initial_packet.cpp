// Builds the initial data packet of the client register from a readable list
// (tools/initial_rows.txt) and prints it the way the window definition stores
// ClientDataSet1's Data: hex bytes, a 4-byte little-endian byte count and then
// the binary packet. The packet is read back before it is printed, so a list
// whose statuses do not match its change log is refused here.
//
//   make_initial_packet LIST               print the hex lines
//   make_initial_packet LIST --write FILE  write them to FILE
//   make_initial_packet LIST --check FILE  exit 1 unless FILE holds them
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Packet.h"
#include "TableData.h"
#include "Text.h"

namespace {

constexpr size_t kBytesPerLine = 32;

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> Fields(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t bar = s.find('|', start);
    out.push_back(Trim(s.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
    if (bar == std::string::npos) return out;
    start = bar + 1;
  }
}

struct Fail {
  std::string message;
};

unsigned Words(const std::string& text, const std::vector<std::pair<std::string, unsigned>>& words,
               const std::string& what) {
  std::istringstream in(text);
  unsigned bits = 0;
  std::string w;
  while (in >> w) {
    bool found = false;
    for (const auto& [word, bit] : words) {
      if (w == word) bits |= bit, found = true;
    }
    if (!found) throw Fail{"unknown " + what + " '" + w + "'"};
  }
  return bits;
}

ds_row RowNumber(const std::string& text) {
  size_t used = 0;
  const unsigned long n = std::stoul(text, &used);
  if (used != text.size() || n == 0) throw Fail{"'" + text + "' is not a row number (from 1)"};
  return static_cast<ds_row>(n - 1);
}

void ParseLine(const std::string& line, ds::TableData& table) {
  std::istringstream in(line);
  std::string keyword;
  in >> keyword;
  std::string rest;
  std::getline(in, rest);
  if (keyword == "column") {
    const auto f = Fields(rest);
    if (f.size() != 4) throw Fail{"a column needs name | type | width | attributes"};
    if (f[1] != "string") throw Fail{"unknown column type '" + f[1] + "'"};
    ds::Column c;
    c.name = f[0];
    c.type = DS_TYPE_STRING;
    c.width = std::stoi(f[2]);
    c.attributes = Words(f[3], {{"hidden", DS_ATTR_HIDDENCOL}, {"readonly", DS_ATTR_READONLY},
                                {"required", DS_ATTR_REQUIRED}, {"link", DS_ATTR_LINK},
                                {"unnamed", DS_ATTR_UNNAMED}, {"fixed", DS_ATTR_FIXED}},
                         "column attribute");
    if (table.row_count() != 0) throw Fail{"columns must come before the rows"};
    table.columns.push_back(c);
  } else if (keyword == "row") {
    const auto f = Fields(rest);
    if (f.size() != table.columns.size() + 1) throw Fail{"a row needs a status and one text per column"};
    const unsigned status = Words(f[0], {{"unchanged", 0}, {"inserted", DS_ROW_INSERTED},
                                         {"modified", DS_ROW_MODIFIED}, {"deleted", DS_ROW_DELETED},
                                         {"replaced", DS_ROW_REPLACED}},
                                  "status");
    std::vector<ds_value> values;
    for (size_t c = 0; c < table.columns.size(); ++c) {
      const std::string& t = f[c + 1];
      if (!ds::IsValidUtf8(t)) throw Fail{"a text is not valid UTF-8"};
      if (ds::CodePointCount(t) > static_cast<size_t>(table.columns[c].width))
        throw Fail{"'" + t + "' is longer than the width of column " + table.columns[c].name};
      values.push_back(ds_value{t.data(), t.size(), 0});
    }
    table.append_row(values.data(), status);
  } else if (keyword == "insert" || keyword == "delete" || keyword == "modify") {
    std::istringstream args(rest);
    std::string a, b, extra;
    args >> a >> b >> extra;
    ds::LogEntry e;
    if (keyword == "modify") {
      if (b.empty() || !extra.empty()) throw Fail{"modify needs the new row and the replaced row"};
      e.kind = DS_LOG_MODIFY;
      e.row = RowNumber(a);
      e.replaced = RowNumber(b);
    } else {
      if (a.empty() || !b.empty()) throw Fail{keyword + " needs one row number"};
      e.kind = keyword == "insert" ? DS_LOG_INSERT : DS_LOG_DELETE;
      e.row = e.replaced = RowNumber(a);
    }
    table.log.push_back(e);
  } else {
    throw Fail{"unknown line kind '" + keyword + "'"};
  }
}

std::string HexLines(const std::string& packet) {
  std::string bytes;
  const uint32_t n = static_cast<uint32_t>(packet.size());
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
  bytes += packet;
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    if (i % kBytesPerLine == kBytesPerLine - 1 || i + 1 == bytes.size()) out += '\n';
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::cerr << "usage: make_initial_packet LIST [--write FILE | --check FILE]\n";
    return 2;
  }
  const std::string mode = argc == 4 ? argv[2] : "";
  if (argc == 4 && mode != "--write" && mode != "--check") {
    std::cerr << "make_initial_packet: unknown option " << mode << "\n";
    return 2;
  }
  std::ifstream list(argv[1]);
  if (!list) {
    std::cerr << "make_initial_packet: cannot open " << argv[1] << "\n";
    return 1;
  }

  ds::TableData table;
  std::string line;
  int number = 0;
  try {
    while (std::getline(list, line)) {
      ++number;
      const std::string t = Trim(line);
      if (t.empty() || t[0] == '#') continue;
      ParseLine(t, table);
    }
  } catch (const Fail& f) {
    std::cerr << argv[1] << ":" << number << ": " << f.message << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << argv[1] << ":" << number << ": " << e.what() << "\n";
    return 1;
  }

  std::string packet;
  if (const ds::Status rendered = ds::RenderPacket(table, DS_FORM_BINARY, packet); !rendered.ok()) {
    std::cerr << "make_initial_packet: " << rendered.message() << "\n";
    return 1;
  }
  ds::TableData check;
  if (const ds::Status read = ds::ReadPacket(reinterpret_cast<const uint8_t*>(packet.data()), packet.size(), check);
      !read.ok()) {
    std::cerr << "make_initial_packet: the list does not make a valid packet: " << read.message() << "\n";
    return 1;
  }

  const std::string hex = HexLines(packet);
  if (mode.empty()) {
    std::cout << hex;
    return 0;
  }
  const std::string file = argv[3];
  if (mode == "--write") {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << hex;
    if (!out.flush()) {
      std::cerr << "make_initial_packet: cannot write " << file << "\n";
      return 1;
    }
    return 0;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream held;
  held << in.rdbuf();
  if (!in || held.str() != hex) {
    std::cerr << file << " does not hold the packet built from " << argv[1]
              << "; rebuild it with the regenerate_initial_data target\n";
    return 1;
  }
  return 0;
}

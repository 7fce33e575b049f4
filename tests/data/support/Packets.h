// Test packets, built through the engine's own C interface (loaded the way
// the program loads it), and a reader that renders a packet's stored rows and
// change log as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EngineLibrary.h"

namespace cadastro::test {

using Row = std::vector<std::optional<std::string>>;

struct TestColumn {
  std::string name;
  int width = 20;
};

// Nome, Emdereco, Cidade: text of width 20, attribute faUnNamed.
std::vector<TestColumn> ClientColumns();

// Builds a packet by defining columns and posting changes to an engine table.
class PacketBuilder {
 public:
  explicit PacketBuilder(const std::vector<TestColumn>& columns = ClientColumns());
  ~PacketBuilder();
  PacketBuilder(const PacketBuilder&) = delete;
  PacketBuilder& operator=(const PacketBuilder&) = delete;

  ds_row Insert(const Row& values);
  ds_row Modify(ds_row row, const Row& values);
  void Delete(ds_row row);
  std::vector<uint8_t> Render(int form = DS_FORM_BINARY);

 private:
  const EngineApi& api_;
  ds_table* table_;
};

// The stored content of the engine table `t` rendered in `form`; THROWS
// std::runtime_error when the engine refuses.
std::vector<uint8_t> RenderTable(ds_table* t, int form = DS_FORM_BINARY);

// The sample data the program starts from: rows 0 to 3 inserted, row 3
// deleted, row 4 inserted, row 5 stored as the modification of row 1. Six
// stored rows, seven log entries, four visible rows (0, 2, 4, 5).
std::vector<uint8_t> SamplePacket(int form = DS_FORM_BINARY);

// A packet of the client columns holding `rows`, each posted as a new row.
std::vector<uint8_t> PacketOf(const std::vector<Row>& rows, int form = DS_FORM_BINARY);
// Rows whose names are the given words ("A B C D"), each with address
// "Rua <name>" and city "Cidade <name>".
std::vector<uint8_t> NamesPacket(const std::string& names, int form = DS_FORM_BINARY);

// `count` rows "Name01".."NameNN" with address and city, inserted.
std::vector<uint8_t> NumberedPacket(int count);

// The stored content of a packet as text, one line per stored row and one
// for the log:
//   0 I   Ana|Rua A|Porto
//   1 IR  Bia|Rua B|Braga
//   log: +0 +1 -3 ~5<1
// Status letters: I inserted, M modified, D deleted, R replaced. A null value
// shows as "~".
std::string DescribePacket(const std::vector<uint8_t>& packet);

// A packet that carries the table parameter `name` as a true boolean, made by
// editing the XML form of `packet`.
std::vector<uint8_t> WithParam(const std::vector<uint8_t>& packet, const std::string& name);

std::string ToString(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ToBytes(const std::string& text);

}  // namespace cadastro::test

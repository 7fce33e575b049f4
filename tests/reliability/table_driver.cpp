// A small program around the real client table, for the tests that need a
// process of its own: to run it under a fault-injecting library, a file-size
// limit, another user, or a kill at a random moment.
//
//   table_driver <file> append <name> [count]  open, append rows, close (save)
//   table_driver <file> open                   open and close without a change
//   table_driver <file> names                  print the name of every row in view
//   table_driver <file> loop <name>            append one row and save, forever
//
// The table starts from the sample packet when the file is absent. An error
// is printed as "<class>: <message>" on standard output with exit status 1.
// "open" prints the rows it found (or the error), then how far the process's
// peak virtual size and peak resident size grew while the file was read.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "ClientDataSet.h"
#include "Exceptions.h"
#include "Field.h"
#include "Packets.h"

namespace {

using cadastro::TClientDataSet;

long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

std::unique_ptr<TClientDataSet> NewTable(const std::string& file, const std::vector<uint8_t>& initial) {
  auto ds = std::make_unique<TClientDataSet>(nullptr);
  ds->SetName("ClientDataSet1");
  ds->SetFileName(file);
  ds->SetData(initial);
  return ds;
}

void Append(TClientDataSet& ds, const std::string& name) {
  ds.Append();
  ds.FieldByName("Nome")->SetAsString(name);
  ds.FieldByName("Emdereco")->SetAsString("Rua Nova 1");
  ds.FieldByName("Cidade")->SetAsString("Lisboa");
  ds.Post();
}

int Run(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <file> append <name> [count] | open | names | loop <name>\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1], command = argv[2];
  const std::vector<uint8_t> initial = cadastro::test::SamplePacket();

  if (command == "open") {
    const long vm = StatusKb("VmPeak"), rss = StatusKb("VmHWM");
    int status = 0;
    try {
      auto ds = NewTable(file, initial);
      ds->Open();
      std::printf("rows %d\n", ds->RecordCount());
      ds->Close();
    } catch (const cadastro::Exception& e) {
      std::printf("%s: %s\n", e.ClassName(), e.Message().c_str());
      status = 1;
    }
    std::printf("vm-peak-growth-kb %ld\nrss-peak-growth-kb %ld\n", StatusKb("VmPeak") - vm,
                StatusKb("VmHWM") - rss);
    return status;
  }
  if (command == "names") {
    auto ds = NewTable(file, initial);
    ds->Open();
    for (ds->First(); !ds->Eof(); ds->Next()) std::printf("%s\n", ds->FieldByName("Nome")->AsString().c_str());
    ds->Close();
    return 0;
  }
  if (command == "append" && argc >= 4) {
    const int count = argc >= 5 ? std::atoi(argv[4]) : 1;
    auto ds = NewTable(file, initial);
    ds->Open();
    for (int i = 0; i < count; ++i) Append(*ds, count == 1 ? argv[3] : std::string(argv[3]) + std::to_string(i));
    ds->Close();
    std::printf("saved\n");
    return 0;
  }
  if (command == "loop" && argc >= 4) {
    for (long k = 1;; ++k) {
      auto ds = NewTable(file, initial);
      ds->Open();
      Append(*ds, std::string(argv[3]) + " " + std::to_string(k));
      ds->Close();
    }
  }
  std::fprintf(stderr, "unknown command %s\n", command.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const cadastro::Exception& e) {
    std::printf("%s: %s\n", e.ClassName(), e.Message().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::printf("std::exception: %s\n", e.what());
    return 3;
  }
}

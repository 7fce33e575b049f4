// The list of calls that the loader resolves (dsengine_calls.h) names every
// function that dsengine.h declares, each once: a function added to the
// header but not to the list would be missing from the loaded interface.
#include "dsengine_calls.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Listed() {
  std::vector<std::string> names;
#define LIST_NAME(name) names.push_back(#name);
  DS_ENGINE_CALLS(LIST_NAME)
#undef LIST_NAME
  return names;
}

std::vector<std::string> Declared() {
  std::ifstream in(DSENGINE_HEADER);
  std::stringstream text;
  text << in.rdbuf();
  const std::string header = text.str();
  const std::regex declaration(R"(DS_API[^;(]*\b(ds_[a-z_]+)\s*\()");
  std::vector<std::string> names;
  for (std::sregex_iterator it(header.begin(), header.end(), declaration), end; it != end; ++it)
    names.push_back((*it)[1]);
  return names;
}

TEST(EngineCalls, TheListNamesEveryDeclaredFunctionOnce) {
  const std::vector<std::string> declared = Declared();
  ASSERT_GT(declared.size(), 20u) << "cannot read " << DSENGINE_HEADER;
  const std::vector<std::string> listed = Listed();
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size()) << "a name is listed twice";
  EXPECT_EQ(listed, declared);
}

}  // namespace

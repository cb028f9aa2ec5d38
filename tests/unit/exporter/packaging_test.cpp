// SPDX-License-Identifier: Apache-2.0
// The packaged unit and example configuration: the exporter's user, made
// anew at each start, can read every password file the example names.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/process.h"

namespace {

// Cross-checks the packaged service unit against the example configuration, reading both as plain
// lines. The test first collects the path of each credential the unit loads, then looks up every
// password_file of the example among them. trimmed() takes spaces and tabs off both ends, so YAML
// indentation does not matter, and gives an empty string for blank text.
std::string trimmed(const std::string &text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

TEST(ExporterPackaging, EveryPasswordFileOfTheExampleIsACredentialOfTheUnit) {
  const std::string unit = zeptest::readFile(ZEP_TEST_SOURCE_DIR "/packaging/zep_exporter.service");
  const std::string example = zeptest::readFile(ZEP_TEST_SOURCE_DIR "/packaging/zep_exporter.yml");
  // The newlines on both sides demand the whole line, so a commented-out setting does not count.
  ASSERT_NE(unit.find("\nDynamicUser=yes\n"), std::string::npos) << "the credentials are for a dynamic user";
  std::set<std::string> credentials;
  std::istringstream units(unit);
  for (std::string line; std::getline(units, line);) {
    constexpr std::string_view kLoad = "LoadCredential=";
    if (line.compare(0, kLoad.size(), kLoad) != 0) continue;
    const std::string value = line.substr(kLoad.size());
    // Only the name before the colon forms the path: "pw:/etc/pw" gives
    // /run/credentials/zep_exporter.service/pw. A value without a colon is used whole.
    credentials.insert("/run/credentials/zep_exporter.service/" + value.substr(0, value.find(':')));
  }
  int files = 0;
  std::istringstream examples(example);
  for (std::string line; std::getline(examples, line);) {
    const std::string text = trimmed(line);
    constexpr std::string_view kKey = "password_file:";
    // A commented-out key still starts with # after trimming and is passed over.
    if (text.compare(0, kKey.size(), kKey) != 0) continue;
    ++files;
    const std::string path = trimmed(text.substr(kKey.size()));
    EXPECT_EQ(credentials.count(path), 1u) << path << " is not a credential the unit loads";
  }
  // Without this, an example that names no password file would pass with nothing compared.
  EXPECT_GT(files, 0);
}

}  // namespace

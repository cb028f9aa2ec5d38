// SPDX-License-Identifier: Apache-2.0
#include "json_fixture.h"

namespace zeptest::json {

// Turns a --json run back into parts a test can compare: runJson starts zepctl and parses its
// output, joinedRaw rebuilds the plain text from the document, and schemaViolations pipes the
// document to the Python validator.
std::string joinedRaw(const Json &doc) {
  std::string out;
  if (!doc.contains("raw")) return out;
  for (const auto &line : doc["raw"]) out += line.get<std::string>() + "\n";
  // The loop ends each line with a newline; the last is taken off when the plain output had none,
  // so lines a and b give "a\nb".
  if (!out.empty() && doc["raw_ends_with_newline"] == false) out.pop_back();
  return out;
}

Document runJson(const Card &card, const std::vector<std::string> &args, RunOptions options) {
  std::vector<std::string> words = {"--json"};
  words.insert(words.end(), args.begin(), args.end());
  Document d;
  d.result = card.zepctl(words, std::move(options));
  d.doc = Json::parse(d.result.out, nullptr, false);
  if (d.doc.is_discarded()) d.doc = nullptr;
  return d;
}

std::string schemaViolations(const Json &doc, const std::string &schema) {
  RunOptions options;
  options.input = doc.dump();
  options.fastSleep = false;
  // timeout(1) bounds the validator as the ctest deadline bounds zepctl.
  Result r = run(
      {"/usr/bin/timeout", "60", "/usr/bin/python3", std::string(ZEP_TEST_SOURCE_DIR) + "/tests/e2e/json/validate.py",
       std::string(ZEP_TEST_SOURCE_DIR) + "/docs/json", schema},
      options);
  // A validator that dies or times out prints nothing, which would otherwise read as a valid
  // document.
  if (r.status != 0 && r.out.empty()) return "validator failed: " + r.err;
  return r.out;
}

}  // namespace zeptest::json

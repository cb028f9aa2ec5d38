// SPDX-License-Identifier: Apache-2.0
// Runs zepctl --json and reads its document; validates it with the
// schemas of docs/json through tests/e2e/json/validate.py.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace zeptest::json {

using Json = nlohmann::json;

struct Document {
  Result result;  // the --json run itself
  Json doc;       // its document, null when it was not JSON
};

// The plain run's standard output as the document's raw lines give it back.
std::string joinedRaw(const Json &doc);

// Runs `zepctl --json <args>` on the card; the document must be one JSON
// value followed by a line end.
Document runJson(const Card &card, const std::vector<std::string> &args, RunOptions options = {});

// The violations of the envelope schema and of `schema` (a file name in
// docs/json without ".schema.json"; "-" for the envelope alone); empty when
// the document is valid.
std::string schemaViolations(const Json &doc, const std::string &schema);

}  // namespace zeptest::json

// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: the --json parsers and the document around them on any
// text. The first byte picks a subcommand form, the rest is its output.
// Every line must be parsed or warned by the parser itself, the raw lines
// must give the text back, and the document must serialise.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "json/document.h"
#include "json/line_set.h"
#include "json/parser.h"

namespace {

struct Form {
  const char *subcommand;
  std::vector<std::string> args;
};

const std::vector<Form> kForms = {
    {"getsysinfo", {}},
    {"getniccfg", {}},
    {"getzeptime", {}},
    {"getssninfo", {}},
    {"getsensors", {}},
    {"getsensors", {"-A", "-E"}},
    {"getconfig", {"-h"}},
    {"getconfig", {"-g", "cfgUserAdmin", "-i", "2"}},
    {"getconfig", {"-u", "root"}},
    {"getsel", {}},
    {"getsel", {"-i"}},
    {"getzeplog", {}},
    {"getzeplog", {"-i"}},
    {"gettracelog", {"-i"}},
    {"sslcertview", {}},
    {"fwupdate", {"-s"}},
    {"version", {}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const Form &form = kForms[data[0] % kForms.size()];
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);

  zep::json::LineSet lines(text);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) (joined += lines.raw(i)) += '\n';
  if (!text.empty() && text.back() != '\n') joined.pop_back();
  if (joined != text) std::abort();

  zep::json::Parser parser = zep::json::parserFor(form.subcommand, form.args);
  if (parser == nullptr) std::abort();
  zep::json::ParseInput input{form.args, lines};
  const zep::json::Json result = parser(input);
  // A line the parser left goes to the warnings; none may stay unseen.
  const std::size_t taken = [&] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) n += lines.seen(i) ? 1 : 0;
    return n;
  }();
  lines.warnRest();
  std::size_t parsed = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines.seen(i)) std::abort();
    parsed += lines.warned(i) ? 0 : 1;
  }
  if (parsed < taken || parsed + lines.warnings().size() != lines.size()) std::abort();
  (void)result.dump(-1, ' ', false, zep::json::Json::error_handler_t::replace);

  zep::json::Outcome outcome;
  outcome.words = {form.subcommand};
  outcome.words.insert(outcome.words.end(), form.args.begin(), form.args.end());
  outcome.output = text;
  const zep::json::Json doc = zep::json::buildDocument(outcome, nullptr);
  if (doc["raw"].size() != lines.size()) std::abort();
  if (doc["ok"] != true || doc["warnings"].size() != lines.warnings().size()) std::abort();
  // The text --json writes is the tree's dump, byte for byte.
  if (zep::json::documentText(outcome, nullptr) != doc.dump(-1, ' ', false, zep::json::Json::error_handler_t::replace))
    std::abort();
  return 0;
}

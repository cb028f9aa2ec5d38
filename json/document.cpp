#include "json/document.h"

#include "json/invocation.h"
#include "json/line_set.h"
#include "zep/libzep.h"

namespace zep::json {

namespace {

// The text the tool printed for a failure: its lines, blank ones left out.
Json errorObject(const LineSet &lines, int result, const StatusText &statusText) {
  std::string message;
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines.blank(i)) continue;
    if (!message.empty()) message += '\n';
    message += lines.text(i);
    texts.push_back(lines.text(i));
  }
  // A library status the extension passed on unchanged, else the one whose
  // text it printed.
  std::optional<int> status;
  if (result >= ZEP_ST_NOT_OPEN && result <= ZEP_ST_RESETTING) status = result;
  if (!status) status = libraryStatus(texts, statusText);
  return {{"message", message}, {"library_status", status ? Json(*status) : Json(nullptr)}};
}

}  // namespace

Json buildDocument(const Outcome &outcome, const StatusText &statusText) {
  const Invocation invocation = readInvocation(outcome.words);
  LineSet lines(outcome.output);
  const bool ok = outcome.status == 0;

  Json data = nullptr;
  if (ok && !invocation.subcommand.empty()) {
    if (Parser parser = parserFor(invocation.subcommand, invocation.args)) {
      ParseInput input{invocation.args, lines};
      data = parser(input);
      lines.warnRest();
    }
  }

  Json warnings = Json::array();
  for (std::size_t i : lines.warnings()) {
    warnings.push_back({{"line", i + 1}, {"text", lines.raw(i)}, {"reason", "not recognised"}});
  }
  Json error = ok ? Json(nullptr) : errorObject(lines, outcome.result, statusText);
  Json raw = Json::array();
  for (std::string &line : lines.takeRaw()) raw.push_back(std::move(line));

  Json doc;
  doc["format"] = kFormatVersion;
  doc["subcommand"] = invocation.subcommand.empty() ? Json(nullptr) : Json(invocation.subcommand);
  doc["status"] = outcome.status;
  doc["ok"] = ok;
  doc["error"] = std::move(error);
  doc["raw"] = std::move(raw);
  // Whether the last raw line was ended by "\n" (the raw lines and this give
  // back the output byte for byte).
  doc["raw_ends_with_newline"] = !outcome.output.empty() && outcome.output.back() == '\n';
  // Only the first 16 MiB and 1,048,576 lines of an output are kept.
  doc["truncated"] = outcome.cut || lines.cut();
  doc["warnings"] = std::move(warnings);
  doc["data"] = std::move(data);
  return doc;
}

}  // namespace zep::json

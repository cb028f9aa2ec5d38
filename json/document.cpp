// SPDX-License-Identifier: Apache-2.0
#include "json/document.h"

#include "json/invocation.h"
#include "json/line_set.h"
#include "json/log_listing.h"
#include "json/writer.h"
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
    texts.emplace_back(lines.text(i));
  }
  // A library status the extension passed on unchanged, else the one whose
  // text it printed.
  std::optional<int> status;
  if (result >= ZEP_ST_NOT_OPEN && result <= ZEP_ST_RESETTING) status = result;
  if (!status) status = libraryStatus(texts, statusText);
  return {{"message", message}, {"library_status", status ? Json(*status) : Json(nullptr)}};
}

// The parsed data, null when the subcommand has no parser or failed; every
// line it leaves is marked for the warnings.
// A log listing goes into `listing` when one is given.
Json parsedData(const Invocation &invocation, LineSet &lines, bool ok, Listing *listing = nullptr) {
  if (!ok || invocation.subcommand.empty()) return nullptr;
  Parser parser = parserFor(invocation.subcommand, invocation.args);
  if (!parser) return nullptr;
  ParseInput input{invocation.args, lines, listing};
  Json data = parser(input);
  lines.warnRest();
  return data;
}

Json warningObject(const LineSet &lines, std::size_t i) {
  return {{"line", i + 1}, {"text", lines.raw(i)}, {"reason", "not recognised"}};
}

}  // namespace

Json buildDocument(const Outcome &outcome, const StatusText &statusText) {
  const Invocation invocation = readInvocation(outcome.words);
  LineSet lines(outcome.output);
  const bool ok = outcome.status == 0;

  Json data = parsedData(invocation, lines, ok);
  Json warnings = Json::array();
  for (std::size_t i : lines.warnings()) warnings.push_back(warningObject(lines, i));
  Json error = ok ? Json(nullptr) : errorObject(lines, outcome.result, statusText);
  Json raw = Json::array();
  for (std::string &line : lines.rawCopy()) raw.push_back(std::move(line));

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

// The same document as text, written field by field: the raw lines go from
// the line set to the text without a tree of their own.
void writeDocument(const Outcome &outcome, const StatusText &statusText,
                   const std::function<void(std::string_view)> &emit, std::string_view tail) {
  const Invocation invocation = readInvocation(outcome.words);
  LineSet lines(outcome.output);
  const bool ok = outcome.status == 0;
  Listing listing;
  const Json data = parsedData(invocation, lines, ok, &listing);

  TextSink sink(emit);
  std::string &out = sink.text();
  out += "{\"format\":";
  appendJson(out, kFormatVersion);
  out += ",\"subcommand\":";
  appendJson(out, invocation.subcommand.empty() ? Json(nullptr) : Json(invocation.subcommand));
  out += ",\"status\":";
  appendJson(out, outcome.status);
  out += ",\"ok\":";
  appendJson(out, ok);
  out += ",\"error\":";
  appendJson(out, ok ? Json(nullptr) : errorObject(lines, outcome.result, statusText));
  out += ",\"raw\":[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) out += ',';
    appendString(out, lines.raw(i));
    sink.mayEmit();
  }
  out += "],\"raw_ends_with_newline\":";
  appendJson(out, !outcome.output.empty() && outcome.output.back() == '\n');
  out += ",\"truncated\":";
  appendJson(out, outcome.cut || lines.cut());
  out += ",\"warnings\":[";
  bool first = true;
  for (std::size_t i : lines.warnings()) {
    if (!first) out += ',';
    first = false;
    appendJson(out, warningObject(lines, i));
    sink.mayEmit();
  }
  out += "],\"data\":";
  if (listing.filled)
    appendListing(sink, listing);
  else
    appendJson(out, data);
  out += '}';
  out += tail;
  sink.finish();
}

std::string documentText(const Outcome &outcome, const StatusText &statusText) {
  std::string text;
  writeDocument(outcome, statusText, [&](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace zep::json

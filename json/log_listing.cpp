// SPDX-License-Identifier: Apache-2.0
#include "json/log_listing.h"

#include "json/text.h"
#include "json/writer.h"

namespace zep::json {

namespace {

// "Total SEL Records: 30", "Total Records: 31".
std::optional<std::int64_t> total(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view label = trim(line.substr(0, colon));
  if (label != "Total Records" && label != "Total SEL Records") return std::nullopt;
  return integer(trim(line.substr(colon + 1)));
}

// The lines every listing may print around its records.
bool bookkeeping(std::string_view line, Json &out) {
  // A cheap test before the line is split into words: the forms accepted below start with "N" or
  // "n", or end with the full stop of "returned.".
  if (line.empty() || (line.front() != 'N' && line.front() != 'n' && line.back() != '.')) return false;
  const auto w = words(line);
  if (w.size() == 3 && w[1] == "records" && w[2] == "returned.") {
    if (auto n = integer(w[0])) {
      out["returned"] = *n;
      return true;
    }
  }
  if (startsWith(line, "NEXTRECORD=")) {
    // 11 is the length of "NEXTRECORD=". When the number cannot be read, the line is not claimed
    // here and goes on to the record readers.
    if (auto n = hexInteger(trim(line.substr(11)))) {
      out["next_record"] = *n;
      return true;
    }
  }
  return startsWith(line, "nRecs=") || line == "No SEL records to display";
}

}  // namespace

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Splits off at most n - 1 fields, so the last one keeps any further bars: "a|b|c|d" with n = 3
// gives "a", "b" and "c|d". A line with too few bars gives fewer than n fields, so the size has to
// be checked before indexing.
std::vector<std::string_view> pipeFields(std::string_view line, std::size_t n) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < n) {
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) break;
    out.push_back(line.substr(0, bar));
    line.remove_prefix(bar + 1);
  }
  out.push_back(line);
  return out;
}

bool hexBytes(std::string_view text, std::size_t count) {
  const auto w = words(text);
  if (w.size() != count) return false;
  const auto hexDigit = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  for (std::string_view b : w) {
    if (b.size() != 2) return false;
    if (hexDigit(b[0]) && hexDigit(b[1])) continue;
    if (!hexInteger(std::string("0x") + std::string(b))) return false;  // what else it takes
  }
  return true;
}

namespace {

// Built field by field: a listing holds a thousand of these.
Json recordJson(const LogRecord &r) {
  Json fields = Json::object();
  fields.get_ref<Json::object_t &>().reserve(3);
  if (r.label != nullptr) {
    fields[r.label] = std::string(r.labelled);
    fields["description"] = std::string(r.description);
  }
  // The null data pointer, not emptiness, tells that no raw bytes were attached to the record.
  if (r.raw.data() != nullptr) fields["raw"] = std::string(r.raw);
  Json out = Json::object();
  out.get_ref<Json::object_t &>().reserve(4);
  out["number"] = r.number;
  auto time = isoFromStamp(r.stamp);
  out["time"] = time ? Json(std::move(*time)) : Json(nullptr);
  out["severity"] = r.severity.empty() ? Json(nullptr) : Json(lowerCase(r.severity));
  out["fields"] = std::move(fields);
  return out;
}

// Writes as text what recordJson builds as a tree, with the same keys in the same order; a change
// to one has to be made in the other, or documentText and buildDocument drift apart.
void appendRecord(std::string &out, const LogRecord &r) {
  out += "{\"number\":";
  appendJson(out, r.number);
  out += ",\"time\":";
  // The character at index 10, between date and time, is replaced by "T"; a stamp of another shape
  // becomes null.
  if (stampShape(r.stamp)) {
    // The stamp's shape is all digits and separators: nothing to escape.
    (((out += '"') += r.stamp.substr(0, 10)) += 'T') += r.stamp.substr(11);
    out += '"';
  } else {
    out += "null";
  }
  out += ",\"severity\":";
  if (!r.severity.empty())
    appendString(out, lowerCase(r.severity));
  else
    out += "null";
  out += ",\"fields\":{";
  if (r.label != nullptr) {
    appendString(out, r.label);
    out += ':';
    appendString(out, r.labelled);
    out += ",\"description\":";
    appendString(out, r.description);
  }
  if (r.raw.data() != nullptr) {
    // Without a label, "raw" is the first member and takes no comma.
    if (r.label != nullptr) out += ',';
    out += "\"raw\":";
    appendString(out, r.raw);
  }
  out += "}}";
}

}  // namespace

Json listingJson(const Listing &listing) {
  Json records = Json::array();
  records.get_ref<Json::array_t &>().reserve(listing.records.size());
  for (const LogRecord &r : listing.records) records.push_back(recordJson(r));
  Json out = {{"records", std::move(records)}};
  for (const auto &[key, value] : listing.summary.items()) out[key] = value;
  return out;
}

void appendListing(TextSink &sink, const Listing &listing) {
  std::string &out = sink.text();
  out += "{\"records\":[";
  for (std::size_t i = 0; i < listing.records.size(); ++i) {
    if (i != 0) out += ',';
    appendRecord(out, listing.records[i]);
    sink.mayEmit();
  }
  out += ']';
  // The summary's entries become members beside "records", not an object of their own.
  for (const auto &[key, value] : listing.summary.get_ref<const Json::object_t &>()) {
    out += ',';
    appendString(out, key);
    out += ':';
    appendJson(out, value);
  }
  out += '}';
}

// Takes the first word without checking that it holds digits: "12 text" gives "12" and "text", but
// "abc" is accepted too, so the conversion is left to the caller. On a blank line it returns false
// and leaves both outputs untouched.
bool leadingNumber(std::string_view line, std::string_view &digits, std::string_view &rest) {
  line = skipBlanks(line);
  std::size_t n = 0;
  while (n < line.size() && line[n] != ' ' && line[n] != '\t') ++n;
  if (n == 0) return false;
  digits = line.substr(0, n);
  rest = skipBlanks(line.substr(n));
  return true;
}

// Offers each line to the layout checks, then the raw bytes, then the readers. A line that nothing
// claims stays unmarked, and parsedData's warnRest turns it into a warning.
Json listing(ParseInput &input, const LogShape &shape) {
  Listing local;
  Listing &out = input.listing != nullptr ? *input.listing : local;
  out.records.reserve(input.lines.size());  // at most one record a line
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const std::string_view line = input.lines.text(i);
    if (input.lines.blank(i) || trim(line) == shape.header || bookkeeping(line, out.summary)) {
      input.lines.parsed(i);
      continue;
    }
    // -E: the record's 16 bytes under it.
    const std::string_view trimmed = trim(line);
    // The bytes belong to the record read last, so a "Raw: " line before the first record is not
    // taken here.
    if (shape.rawLines && startsWith(trimmed, "Raw: ") && hexBytes(trimmed.substr(5), 16) && !out.records.empty()) {
      out.records.back().raw = trimmed.substr(5);
      input.lines.parsed(i);
      continue;
    }
    for (RecordReader read : shape.readers) {
      // A new record for each reader keeps fields set by one that then refused the line out of the
      // next one's result.
      LogRecord rec;
      if (read(line, rec)) {
        out.records.push_back(rec);
        input.lines.parsed(i);
        break;
      }
    }
  }
  // The records stay in the caller's listing; "filled" tells writeDocument to stream them instead
  // of writing this null as the data.
  if (input.listing != nullptr) {
    input.listing->filled = true;
    return nullptr;
  }
  return listingJson(local);
}

Json recordCount(ParseInput &input) {
  Json out = {{"count", nullptr}};
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    if (input.lines.blank(i)) {
      input.lines.parsed(i);
      continue;
    }
    auto n = total(input.lines.text(i));
    // The first total wins; a second one is left unmarked and ends up in the warnings. With no
    // total at all the count stays null, which differs from a printed 0.
    if (n && out["count"].is_null()) {
      out["count"] = *n;
      input.lines.parsed(i);
    }
  }
  return out;
}

}  // namespace zep::json

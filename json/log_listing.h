// SPDX-License-Identifier: Apache-2.0
// What the log listings' parsers share: the record object, the pieces of a
// record line, and the loop over a listing's lines with its header, its
// summary lines and the -E raw bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/parser.h"
#include "json/writer.h"

namespace zep::json {

std::string_view skipBlanks(std::string_view text);
// Up to `n` "|"-separated fields, the last one holding the rest.
std::vector<std::string_view> pipeFields(std::string_view line, std::size_t n);
// `count` blank-separated two-digit hexadecimal bytes.
[[nodiscard]] bool hexBytes(std::string_view text, std::size_t count);
// A leading word: the record number, and what follows it (blanks skipped).
[[nodiscard]] bool leadingNumber(std::string_view line, std::string_view &digits, std::string_view &rest);

// One record of a listing, its text views of the listing's lines:
// {number, time (ISO 8601 from "YYYY-MM-DD HH:MM:SS"), severity,
// fields: {<label>: labelled, description, raw}} (without a label, the
// fields are the raw bytes alone).
// A listing holds a thousand of these: views only, no strings of their own.
struct LogRecord {
  std::int64_t number = 0;
  std::string_view stamp;     // null time unless it has the stamp's shape
  std::string_view severity;  // as printed (written in lower case); empty: null
  const char *label = nullptr;
  std::string_view labelled;
  std::string_view description;
  std::string_view raw;  // none when it views nothing (data() is null)
};

// A listing's records and the summary the listing printed after them
// ({returned, next_record} as they came).
struct Listing {
  std::vector<LogRecord> records;
  Json summary = Json::object();
  bool filled = false;  // set by the parser that wrote into it
};

// The listing as its tree, and as the same JSON text, written record by
// record without one.
Json listingJson(const Listing &listing);
void appendListing(TextSink &sink, const Listing &listing);

// Reads one record line into `out`; false when the line is not one.
using RecordReader = bool (*)(std::string_view, LogRecord &);

struct LogShape {
  std::string_view header;
  std::vector<RecordReader> readers;
  bool rawLines;  // "Raw: ..." lines (getsel -E) belong to the record above
};

// {records, returned and next_record when printed}; into input.listing
// instead, when the caller gave one (the data is then null).
Json listing(ParseInput &input, const LogShape &shape);
// {count} from "Total Records: N" or "Total SEL Records: N" (-i).
Json recordCount(ParseInput &input);

}  // namespace zep::json

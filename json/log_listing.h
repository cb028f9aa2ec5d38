// What the log listings' parsers share: the record object, the pieces of a
// record line, and the loop over a listing's lines with its header, its
// summary lines and the -E raw bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/parser.h"

namespace zep::json {

std::string_view skipBlanks(std::string_view text);
// Up to `n` "|"-separated fields, the last one holding the rest.
std::vector<std::string_view> pipeFields(std::string_view line, std::size_t n);
// `count` blank-separated two-digit hexadecimal bytes.
bool hexBytes(std::string_view text, std::size_t count);
// A leading word: the record number, and what follows it (blanks skipped).
bool leadingNumber(std::string_view line, std::string_view &digits, std::string_view &rest);

// {number, time (ISO 8601 from "YYYY-MM-DD HH:MM:SS"), severity, fields}.
Json record(Json number, std::string_view stamp, std::optional<std::string> severity, Json fields);
// {<first>: a, description}.
Json textFields(const char *first, std::string_view a, std::string_view description);

// Reads one record line into `out`; false when the line is not one.
using RecordReader = bool (*)(std::string_view, Json &);

struct LogShape {
  std::string_view header;
  std::vector<RecordReader> readers;
  bool rawLines;  // "Raw: ..." lines (getsel -E) belong to the record above
};

// {records, returned and next_record when printed}.
Json listing(ParseInput &input, const LogShape &shape);
// {count} from "Total Records: N" or "Total SEL Records: N" (-i).
Json recordCount(ParseInput &input);

}  // namespace zep::json

// SPDX-License-Identifier: Apache-2.0
#include "json/writer.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace zep::json {

namespace {

// Bytes a JSON string may hold as they are: printable ASCII but the quote
// and the backslash (DEL too: the serializer leaves it unescaped).
constexpr bool plainByte(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

void appendEscaped(std::string &out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: {
      const char code[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
      out.append(code, sizeof code);
    }
  }
}

// Eight bytes at a time: whether any of them is not a plain byte (below
// 0x20, from 0x80, a quote or a backslash).
constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;
constexpr std::uint64_t zeroByte(std::uint64_t v) { return (v - kOnes) & ~v & kHigh; }
constexpr bool anyNotPlain(std::uint64_t v) {
  return (((v - kOnes * 0x20) & ~v) | v | zeroByte(v ^ (kOnes * '"')) | zeroByte(v ^ (kOnes * '\\'))) & kHigh;
}

// Where the first byte that is not plain is, or the size.
std::size_t plainRun(std::string_view text, std::size_t from) {
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, text.data() + i, sizeof v);
    if (anyNotPlain(v)) break;
  }
  while (i < text.size() && plainByte(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

void appendInteger(std::string &out, auto value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;  // 24 characters hold any 64-bit integer
  out.append(digits, end);
}

}  // namespace

void appendString(std::string &out, std::string_view text) {
  const std::size_t before = out.size();
  out += '"';
  std::size_t start = 0;
  while (true) {
    const std::size_t end = plainRun(text, start);
    out.append(text.data() + start, end - start);
    if (end == text.size()) break;
    const auto c = static_cast<unsigned char>(text[end]);
    if (c >= 0x80) {
      // Text beyond ASCII: the serializer's own UTF-8 check and replacement.
      out.resize(before);
      out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
    appendEscaped(out, c);
    start = end + 1;
  }
  out += '"';
}

void appendJson(std::string &out, const Json &value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto &[key, item] : value.get_ref<const Json::object_t &>()) {
        if (!first) out += ',';
        first = false;
        appendString(out, key);
        out += ':';
        appendJson(out, item);
      }
      out += '}';
      return;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const Json &item : value) {
        if (!first) out += ',';
        first = false;
        appendJson(out, item);
      }
      out += ']';
      return;
    }
    case Json::value_t::string: appendString(out, value.get_ref<const std::string &>()); return;
    case Json::value_t::number_integer: appendInteger(out, value.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: appendInteger(out, value.get<std::uint64_t>()); return;
    case Json::value_t::null: out += "null"; return;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    default:  // floating numbers, binary: the serializer's form
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
  }
}

}  // namespace zep::json

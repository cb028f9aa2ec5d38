// SPDX-License-Identifier: Apache-2.0
#include "exporter/exposition.h"

#include <cmath>
#include <cstdio>

namespace zep::exporter {
namespace {

// Builds a page in the Prometheus text format. family() declares a metric family, sample() turns a
// value into a finished line stored under its family, and text() joins the families that have
// samples under their HELP and TYPE lines. The only state is families_, and a family must be
// declared before its samples are added. merge() folds another Exposition in through the same
// family() and find() path.
constexpr const char *typeName(MetricType type) {
  switch (type) {
    case MetricType::gauge: return "gauge";
    case MetricType::counter: return "counter";
    case MetricType::summary: return "summary";
  }
  return "untyped";
}

// Length of the UTF-8 sequence starting at `s[i]`, 0 when it is not one.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give the length: 0xC3 matches the two-byte pattern, so n is 2.
  // A continuation byte such as 0x80 matches no row and gives 0.
  std::size_t n = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 0;
  // Leads 0xC0 and 0xC1 could only spell ASCII in two bytes, which UTF-8 forbids. The size test
  // keeps the loop below from reading past a sequence cut off at the end.
  if (n == 0 || (n == 2 && lead < 0xC2) || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// HELP text: backslash and newline escaped, control characters dropped.
std::string escapeHelp(std::string_view help) {
  std::string out;
  for (char c : help) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string escapeLabelValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
      ++i;
    } else if (c == '\n') {
      out += "\\n";
      ++i;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      out += '?';
      ++i;
    } else if (const std::size_t n = utf8Length(value, i); n != 0) {
      out.append(value.substr(i, n));
      i += n;
    } else {
      // Only the one bad byte is replaced and reading resumes at the next, so 0xC3 followed by "("
      // becomes "?(".
      out += '?';
      ++i;
    }
  }
  return out;
}

std::string formatValue(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char text[40];
  // Below 1e15 a whole double prints exactly in at most 15 digits, so 3.0 gives "3". Other values
  // get 17 significant digits, enough to read back the same double: 0.1 gives
  // "0.10000000000000001".
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.17g", value);
  }
  return text;
}

Exposition::Family *Exposition::find(std::string_view name) {
  for (Family &f : families_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const Exposition::Family *Exposition::find(std::string_view name) const {
  for (const Family &f : families_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

bool Exposition::has(std::string_view name) const { return find(name) != nullptr; }

void Exposition::family(std::string_view name, MetricType type, std::string_view help) {
  if (find(name) == nullptr) families_.push_back({std::string(name), type, std::string(help), {}});
}

void Exposition::sample(std::string_view name, const Labels &labels, double value, std::string_view suffix) {
  Family *f = find(name);
  // A sample of an undeclared family is dropped silently. The lookup uses the name without its
  // suffix, so "_sum" and "_count" lines stay with their summary.
  if (f == nullptr) return;
  std::string line(name);
  line += suffix;
  if (!labels.empty()) {
    line += '{';
    for (std::size_t i = 0; i < labels.size(); ++i) {
      if (i != 0) line += ',';
      line += labels[i].name + "=\"" + escapeLabelValue(labels[i].value) + '"';
    }
    line += '}';
  }
  line += ' ' + formatValue(value);
  f->samples.push_back(std::move(line));
}

void Exposition::merge(const Exposition &other) {
  for (const Family &theirs : other.families_) {
    family(theirs.name, theirs.type, theirs.help);
    // Looked up after family(), which has made sure the entry exists, so the pointer is not null;
    // adding a family may also move the earlier ones in memory.
    Family *mine = find(theirs.name);
    mine->samples.insert(mine->samples.end(), theirs.samples.begin(), theirs.samples.end());
  }
}

std::string Exposition::text() const {
  std::string out;
  for (const Family &f : families_) {
    if (f.samples.empty()) continue;
    out += "# HELP " + f.name + ' ' + escapeHelp(f.help) + '\n';
    out += "# TYPE " + f.name + ' ' + typeName(f.type) + '\n';
    for (const std::string &line : f.samples) out += line + '\n';
  }
  return out;
}

}  // namespace zep::exporter

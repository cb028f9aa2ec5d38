// SPDX-License-Identifier: Apache-2.0
// The Prometheus text exposition format (version 0.0.4), written by hand:
// families in the order they are first declared, each with its HELP and TYPE
// lines and its samples together, every label value escaped.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zep::exporter {

enum class MetricType { gauge, counter, summary };

struct Label {
  std::string name;
  std::string value;
};
using Labels = std::vector<Label>;

// A label value as the text format wants it: backslash, double quote and
// newline escaped; other control characters and bytes that are not UTF-8
// become '?', so that nothing a card says can break the exposition.
std::string escapeLabelValue(std::string_view value);

// A sample value: integers without a fraction, NaN and infinities spelt as
// the format spells them.
std::string formatValue(double value);

class Exposition {
 public:
  // Declares a family; declaring one again is harmless (the first HELP stays).
  void family(std::string_view name, MetricType type, std::string_view help);
  // A sample of a declared family; `suffix` is "_sum", "_count" or empty.
  void sample(std::string_view family, const Labels &labels, double value, std::string_view suffix = "");
  // Adds all of `other`'s families and samples (a family both have keeps
  // this one's HELP).
  void merge(const Exposition &other);
  bool has(std::string_view family) const;
  std::string text() const;

 private:
  struct Family {
    std::string name;
    MetricType type;
    std::string help;
    std::vector<std::string> samples;  // whole lines without the newline
  };
  Family *find(std::string_view name);
  const Family *find(std::string_view name) const;
  std::vector<Family> families_;
};

}  // namespace zep::exporter

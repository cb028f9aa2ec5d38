// SPDX-License-Identifier: Apache-2.0
#include "emulator/fault_table.h"

#include <array>

namespace zep::emu {

namespace {

// Decides from rows of the faults table whether an operation is to fail, and how. A rule is stored
// with its kind as a name and read back through the same table of names, so renaming a kind cuts
// off rules already saved. Taking a fault removes spent rules, tries those of the kind in the
// order they were added and charges one use to the first that matches. The state lives in the
// database alone, so these steps need the caller's transaction to hold together.
struct KindName {
  FaultKind kind;
  std::string_view name;
};

constexpr std::array<KindName, 4> kKindNames = {{
    {FaultKind::kCommand, "command"},
    {FaultKind::kObjectStatus, "object-status"},
    {FaultKind::kObjectFwStatus, "object-fw-status"},
    {FaultKind::kTransport, "transport"},
}};

// A command rule names the leading words of a line: "k3debug fwver" matches
// "k3debug fwver -b" but not "k3debug fwverx".
bool leadingWords(std::string_view target, std::string_view subject) {
  if (subject.substr(0, target.size()) != target) return false;
  // The length is tested first, as a subject equal to the target has no character after it. An
  // empty target fits only an empty line or one that starts with a blank, not every command.
  return subject.size() == target.size() || subject[target.size()] == ' ';
}

bool objectMatches(std::string_view target, std::string_view subject) {
  if (target.empty() || target == subject) return true;
  // A target without a dot is a group and must be followed by one: "4" fits "4.2" but not "42.1".
  // A target with a dot has to be equal, so "4.2" does not fit "4.21".
  return target.find('.') == std::string_view::npos && subject.substr(0, target.size()) == target &&
         subject.size() > target.size() && subject[target.size()] == '.';
}

bool matches(const FaultRule &rule, std::string_view subject) {
  switch (rule.kind) {
    case FaultKind::kCommand: return leadingWords(rule.target, subject);
    case FaultKind::kObjectStatus:
    case FaultKind::kObjectFwStatus: return objectMatches(rule.target, subject);
    case FaultKind::kTransport: return rule.target.empty() || rule.target == subject;
  }
  return false;
}

// Depends on the column order of the two SELECT statements below. A kind name that is not known is
// read as kCommand.
FaultRule ruleFrom(const Statement &s) {
  FaultRule rule;
  rule.id = s.integer(0);
  rule.kind = faultKindByName(s.text(1)).value_or(FaultKind::kCommand);
  rule.target = s.text(2);
  rule.code = static_cast<int>(s.integer(3));
  rule.reply = s.text(4);
  rule.remaining = static_cast<int>(s.integer(5));
  rule.expires = s.integer(6);
  return rule;
}

void dropSpent(Database &db, std::int64_t now) {
  // A limit of -1 is never 0, so such a rule stays until it expires. A rule with expires 100 is
  // already gone when now is 100.
  db.run("DELETE FROM faults WHERE remaining = 0 OR (expires != 0 AND expires <= ?)", now);
}

}  // namespace

std::string_view faultKindName(FaultKind kind) {
  for (const auto &k : kKindNames)
    if (k.kind == kind) return k.name;
  return "?";
}

std::optional<FaultKind> faultKindByName(std::string_view name) {
  for (const auto &k : kKindNames)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

void addFault(Database &db, FaultRule &rule) {
  db.run("INSERT INTO faults (kind, target, code, reply, remaining, expires) VALUES (?, ?, ?, ?, ?, ?)",
         faultKindName(rule.kind), rule.target, rule.code, rule.reply, rule.remaining, rule.expires);
  // Hands the new number back through the caller's rule. It must be read before another insert on
  // this connection.
  rule.id = sqlite3_last_insert_rowid(db.handle());
}

std::vector<FaultRule> listFaults(Database &db, std::int64_t now) {
  dropSpent(db, now);
  std::vector<FaultRule> rules;
  Statement s = db.prepare("SELECT id, kind, target, code, reply, remaining, expires FROM faults ORDER BY id");
  while (s.step()) rules.push_back(ruleFrom(s));
  return rules;
}

void clearFaults(Database &db) { db.run("DELETE FROM faults"); }

bool anyFaults(Database &db) { return db.queryInt("SELECT 1 FROM faults LIMIT 1").has_value(); }

std::optional<FaultRule> takeFault(Database &db, FaultKind kind, std::string_view subject, std::int64_t now) {
  if (!anyFaults(db)) return std::nullopt;  // a read: no write when there is nothing to take
  dropSpent(db, now);
  std::optional<FaultRule> fired;
  {
    // The block ends the SELECT before the UPDATE below changes the same table.
    Statement s =
        db.prepare("SELECT id, kind, target, code, reply, remaining, expires FROM faults WHERE kind = ? ORDER BY id");
    s.bind(1, faultKindName(kind));
    while (s.step()) {
      FaultRule rule = ruleFrom(s);
      if (matches(rule, subject)) {
        fired = std::move(rule);
        break;
      }
    }
  }
  // Rules without a limit are not counted down. A rule with 1 left fires, is returned with 0 and
  // is deleted by the next dropSpent.
  if (fired && fired->remaining > 0) {
    db.run("UPDATE faults SET remaining = remaining - 1 WHERE id = ?", fired->id);
    --fired->remaining;
  }
  return fired;
}

}  // namespace zep::emu

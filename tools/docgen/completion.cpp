// SPDX-License-Identifier: Apache-2.0
// Bash completion for zepctl, written from the subcommand table, the global
// options and the extension's configuration groups.
#include <algorithm>
#include <sstream>

#include "tools/docgen/documents.h"
#include "tools/docgen/global_options.h"

namespace zep::docgen {
namespace {

std::string joinedWith(const std::vector<std::string> &words, const char *separator) {
  std::string out;
  for (const auto &w : words) out += (out.empty() ? "" : separator) + w;
  return out;
}

std::string joined(const std::vector<std::string> &words) { return joinedWith(words, " "); }

void addOnce(std::vector<std::string> &words, const std::string &word) {
  if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
}

// What the argument of a subcommand option is completed with.
enum class Value { None, File, Group, Object };

Value valueOf(const Option &option) {
  if (option.argText.find("filename") != std::string::npos || option.argText.find("path>") != std::string::npos) {
    return Value::File;
  }
  if (option.argText == "<group>") return Value::Group;
  if (option.argText == "<object>") return Value::Object;
  return Value::None;
}

constexpr const char *kValueReply[] = {
    "return",
    "COMPREPLY=($(compgen -f -- \"$cur\")); return",
    "COMPREPLY=($(compgen -W \"$_zepctl_groups\" -- \"$cur\")); return",
    // One element in two pieces.
    ("COMPREPLY=($(compgen -W \"$(_zepctl_settable \"$(_zepctl_group_in \"$at\")\")\" -- "
     "\"$cur\")); return"),
};

// The last option word of a row is the one its argument follows.
std::string lastWord(const std::string &name) {
  const auto blank = name.find_last_of(' ');
  return blank == std::string::npos ? name : name.substr(blank + 1);
}

// "-f|-L) ..." lines for the option words whose argument is the next word.
void valueCases(std::ostream &out, const Subcommand &sub) {
  std::vector<std::vector<std::string>> byValue(std::size(kValueReply));
  for (const auto &option : sub.options) {
    if (option.name.empty() || option.argText.empty()) continue;
    auto &words = byValue[static_cast<std::size_t>(valueOf(option))];
    addOnce(words, lastWord(option.name));
  }
  bool any = false;
  for (const auto &words : byValue) any = any || !words.empty();
  if (!any) return;
  out << "      case \"$prev\" in\n";
  for (std::size_t v = 0; v < byValue.size(); ++v) {
    if (!byValue[v].empty()) {
      out << "        " << joinedWith(byValue[v], "|") << ") " << kValueReply[v] << " ;;\n";
    }
  }
  out << "      esac\n";
}

void subcommandCase(std::ostream &out, const Subcommand &sub) {
  const auto words = optionWords(sub);
  std::vector<std::string> choices;
  for (const auto &option : sub.options) {
    for (const auto &word : positionalChoices(option)) addOnce(choices, word);
  }
  if (words.empty() && choices.empty()) return;
  out << "    " << sub.name << ")\n";
  valueCases(out, sub);
  if (!choices.empty()) out << "      choices=\"" << joined(choices) << "\"\n";
  out << "      opts=\"" << joined(words) << "\" ;;\n";
}

std::string globalWords() {
  std::vector<std::string> words;
  for (const auto &g : globalOptions()) words.push_back(g.option);
  return joined(words);
}

// "-v|-l|..." for the global options that take the next word as argument.
std::string globalsWithArgument() {
  std::vector<std::string> words;
  for (const auto &g : globalOptions()) {
    if (*g.argument != '\0') words.push_back(g.option);
  }
  return joinedWith(words, "|");
}

void globalValueCases(std::ostream &out) {
  out << "    case \"$prev\" in\n";
  for (const auto &g : globalOptions()) {
    if (*g.argument == '\0') continue;
    out << "      " << g.option << ") ";
    switch (g.completes) {
      case GlobalOption::Completes::File: out << "COMPREPLY=($(compgen -f -- \"$cur\"))"; break;
      case GlobalOption::Completes::Words: out << "COMPREPLY=($(compgen -W \"" << g.words << "\" -- \"$cur\"))"; break;
      case GlobalOption::Completes::Nothing: out << ":"; break;
    }
    out << "; return ;;\n";
  }
  out << "    esac\n";
}

// _zepctl_settable GROUP: the objects config -o can set in GROUP, or in any
// group when none is given.
void settableFunction(std::ostream &out) {
  std::vector<std::string> all;
  out << "_zepctl_settable() {\n"
      << "  case \"$1\" in\n";
  for (const auto &group : configGroups()) {
    for (const auto &name : group.settable) addOnce(all, name);
    if (!group.settable.empty()) {
      out << "    " << group.name << ") echo \"" << joined(group.settable) << "\" ;;\n";
    }
  }
  out << "    '') echo \"" << joined(all) << "\" ;;\n"
      << "  esac\n"
      << "}\n";
}

std::string groupNames() {
  std::vector<std::string> names;
  for (const auto &group : configGroups()) names.push_back(group.name);
  return joined(names);
}

}  // namespace

std::string bashCompletion() {
  const auto subs = listedSubcommands();
  std::vector<std::string> names;
  for (const auto &sub : subs) names.push_back(sub.name);

  std::ostringstream out;
  out << "# bash completion for zepctl. Generated from its subcommand table; do not edit.\n"
      << "_zepctl_groups=\"" << groupNames() << "\"\n";
  settableFunction(out);
  out << "# _zepctl_group_in AT: the group a -g after word AT names.\n"
      << "_zepctl_group_in() {\n"
      << "  local i group=\"\"\n"
      << "  for ((i = $1 + 1; i < COMP_CWORD; i++)); do\n"
      << "    case \"${COMP_WORDS[i]}\" in\n"
      << "      -g) ((i + 1 < COMP_CWORD)) && group=\"${COMP_WORDS[i+1]}\"; ((i++)) ;;\n"
      << "      -g?*) group=\"${COMP_WORDS[i]#-g}\" ;;\n"
      << "    esac\n"
      << "  done\n"
      << "  printf '%s' \"$group\"\n"
      << "}\n"
      << "_zepctl() {\n"
      << "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      << "  local subcommands=\"" << joined(names) << "\"\n"
      << "  local globals=\"" << globalWords()
      << "\"\n"
      // The host's own --json, --help and --version are recognised as the
      // first word only, and offered once "--" is typed.
      << "  ((COMP_CWORD == 1)) && [[ $cur == --* ]] && globals=\"--json --help --version\"\n"
      << "  local i w sub=\"\" at=0 opts=\"\" choices=\"\"\n"
      << "  COMPREPLY=()\n"
      << "  # The subcommand is the first word that is neither an option nor an option's argument.\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    case \"${COMP_WORDS[i]}\" in\n"
      << "      " << globalsWithArgument() << ") ((i++)) ;;\n"
      << "      -*) ;;\n"
      << "      *) sub=\"${COMP_WORDS[i]}\"; at=$i; break ;;\n"
      << "    esac\n"
      << "  done\n"
      << "  if [[ -z $sub ]]; then\n";
  globalValueCases(out);
  out << "    if [[ $cur == -* ]]; then\n"
      << "      COMPREPLY=($(compgen -W \"$globals\" -- \"$cur\"))\n"
      << "    else\n"
      << "      COMPREPLY=($(compgen -W \"$subcommands\" -- \"$cur\"))\n"
      << "    fi\n"
      << "    return\n"
      << "  fi\n"
      << "  case \"$sub\" in\n"
      << "    help)\n"
      << "      ((COMP_CWORD == at + 1)) && COMPREPLY=($(compgen -W \"$subcommands\" -- \"$cur\"))\n"
      << "      return ;;\n";
  for (const auto &sub : subs) {
    if (sub.name != "help") subcommandCase(out, sub);
  }
  out << "  esac\n"
      << "  if [[ $cur == -* ]]; then\n"
      << "    [[ -n $opts ]] && COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
      << "    return 0\n"
      << "  fi\n"
      << "  # One of the words a positional argument is, once.\n"
      << "  [[ -n $choices ]] || return 0\n"
      << "  for ((i = at + 1; i < COMP_CWORD; i++)); do\n"
      << "    for w in $choices; do [[ ${COMP_WORDS[i]} == \"$w\" ]] && return 0; done\n"
      << "  done\n"
      << "  COMPREPLY=($(compgen -W \"$choices\" -- \"$cur\"))\n"
      << "  return 0\n"
      << "}\n"
      << "complete -F _zepctl zepctl\n";
  return out.str();
}

}  // namespace zep::docgen

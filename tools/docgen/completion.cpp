// Bash completion for zepctl, written from the subcommand table.
#include <algorithm>
#include <sstream>

#include "tools/docgen/documents.h"

namespace zep::docgen {
namespace {

std::string joinedWith(const std::vector<std::string> &words, const char *separator) {
  std::string out;
  for (const auto &w : words) out += (out.empty() ? "" : separator) + w;
  return out;
}

std::string joined(const std::vector<std::string> &words) { return joinedWith(words, " "); }

bool takesFile(const Option &option) {
  return option.argText.find("filename") != std::string::npos ||
         option.argText.find("path>") != std::string::npos;
}

// The last option word of a row is the one its argument follows.
std::string lastWord(const std::string &name) {
  const auto blank = name.find_last_of(' ');
  return blank == std::string::npos ? name : name.substr(blank + 1);
}

void subcommandCase(std::ostream &out, const Subcommand &sub) {
  const auto words = optionWords(sub);
  if (words.empty()) return;
  std::vector<std::string> fileOptions;
  for (const auto &option : sub.options) {
    if (option.name.empty() || !takesFile(option)) continue;
    const std::string word = lastWord(option.name);
    if (std::find(fileOptions.begin(), fileOptions.end(), word) == fileOptions.end()) {
      fileOptions.push_back(word);
    }
  }
  out << "    " << sub.name << ")\n";
  if (!fileOptions.empty()) {
    out << "      case \"$prev\" in " << joinedWith(fileOptions, "|")
        << ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;; esac\n";
  }
  out << "      opts=\"" << joined(words) << "\" ;;\n";
}

}  // namespace

std::string bashCompletion() {
  const auto subs = listedSubcommands();
  std::vector<std::string> names;
  for (const auto &sub : subs) names.push_back(sub.name);

  std::ostringstream out;
  out << "# bash completion for zepctl. Generated from its subcommand table; do not edit.\n"
      << "_zepctl() {\n"
      << "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
      << "  local subcommands=\"" << joined(names) << "\"\n"
      << "  local globals=\"-v -l -L -t -r -u -p -i\"\n"
      // The host's --json is recognised as the first word only, and offered
      // once "--" is typed.
      << "  ((COMP_CWORD == 1)) && [[ $cur == --* ]] && globals=\"--json\"\n"
      << "  local i sub=\"\" at=0 opts=\"\"\n"
      << "  COMPREPLY=()\n"
      << "  # The subcommand is the first word that is neither an option nor an option's argument.\n"
      << "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      << "    case \"${COMP_WORDS[i]}\" in\n"
      << "      -v|-l|-L|-t|-u|-p|-r) ((i++)) ;;\n"
      << "      -*) ;;\n"
      << "      *) sub=\"${COMP_WORDS[i]}\"; at=$i; break ;;\n"
      << "    esac\n"
      << "  done\n"
      << "  if [[ -z $sub ]]; then\n"
      << "    case \"$prev\" in\n"
      << "      -L) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
      << "      -v|-l|-t|-u|-p|-r) return ;;\n"
      << "    esac\n"
      << "    if [[ $cur == -* ]]; then\n"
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
      << "  [[ -n $opts && $cur == -* ]] && COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
      << "  return 0\n"
      << "}\n"
      << "complete -F _zepctl zepctl\n";
  return out.str();
}

}  // namespace zep::docgen

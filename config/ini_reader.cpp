// Reading an INI file into memory (inifileOpen).
//
// Lines are taken whole, however long, and counted as an editor counts them.
// A name or value that a record cannot hold refuses the whole file rather than
// being cut: a configuration applied from a cut value would not be the one the
// file holds. The caller learns the line through inifileGetOpenErrorLine.
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "config/ini_records.h"

namespace {

int g_openErrorLine = 0;

struct StdioCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;
using IniFile = std::unique_ptr<InifileFile, zep::ini::FileCloser>;

enum class LineResult { Ok, TooLong, NoMemory };

std::string_view trimSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool fits(std::string_view text) { return text.size() <= zep::ini::kTextMax; }

// Reads one physical line without its newline; false at end of file.
bool readLine(std::FILE *in, std::string &line) {
  line.clear();
  int c;
  while ((c = std::getc(in)) != EOF) {
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return !line.empty();
}

// The text of a line that can hold a header or a key: leading spaces gone,
// comments dropped, the line end and anything after a ';' cut, tabs removed.
// Empty for a comment line.
std::string usefulText(std::string line) {
  // A NUL ends the text, as it does for every other text the tool handles.
  line.resize(std::string_view(line.c_str()).size());
  size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  line.erase(0, first);
  if (line[0] == ';' || line[0] == '#') return {};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (size_t semi = line.find(';'); semi != std::string::npos) line.resize(semi);
  std::erase(line, '\t');
  return line;
}

struct Reader {
  InifileFile *file;
  InifileSection *current = nullptr;

  LineResult take(std::string_view text, int lineNumber) {
    if (!text.empty() && text[0] == '[') {
      size_t close = text.find(']');
      if (close != std::string_view::npos) {
        std::string_view name = trimSpaces(text.substr(1, close - 1));
        if (!fits(name)) return LineResult::TooLong;
        current = zep::ini::appendSection(file, name, lineNumber);
        return current != nullptr ? LineResult::Ok : LineResult::NoMemory;
      }
    }
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) return LineResult::Ok;
    std::string_view name = trimSpaces(text.substr(0, equals));
    std::string_view value = trimSpaces(text.substr(equals + 1));
    if (!fits(name) || !fits(value)) return LineResult::TooLong;
    if (current == nullptr) return LineResult::Ok;  // before the first header
    return zep::ini::appendKey(current, name, value, lineNumber) != nullptr
               ? LineResult::Ok
               : LineResult::NoMemory;
  }
};

int readInto(std::FILE *in, InifileFile *file) {
  Reader reader{file};
  std::string line;
  int lineNumber = 0;
  while (readLine(in, line)) {
    ++lineNumber;
    LineResult result = reader.take(usefulText(std::move(line)), lineNumber);
    if (result == LineResult::NoMemory) break;  // keep what was read
    if (result == LineResult::TooLong) {
      g_openErrorLine = lineNumber;
      return INIFILE_ERR_TOO_LONG;
    }
  }
  return INIFILE_OK;
}

int openFile(const char *path, InifileFile **out) {
  if (std::strlen(path) > INIFILE_PATH_MAX) return INIFILE_ERR_OPEN;
  StdioFile in(std::fopen(path, "r"));
  if (!in) return INIFILE_ERR_OPEN;
  IniFile file(zep::ini::makeRecord<InifileFile>(INIFILE_TAG_FILE));
  if (!file) return INIFILE_ERR_MEMORY;
  std::strcpy(file->path, path);
  int status = readInto(in.get(), file.get());
  if (status != INIFILE_OK) return status;
  *out = file.release();
  return INIFILE_OK;
}

}  // namespace

extern "C" int inifileOpen(const char *path, InifileFile **file) {
  g_openErrorLine = 0;
  if (file == nullptr) return INIFILE_ERR_OPEN;
  *file = nullptr;
  if (path == nullptr) return INIFILE_ERR_OPEN;
  try {
    return openFile(path, file);
  } catch (const std::bad_alloc &) {
    return INIFILE_ERR_MEMORY;
  }
}

extern "C" int inifileGetOpenErrorLine(void) { return g_openErrorLine; }

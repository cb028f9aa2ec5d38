// SPDX-License-Identifier: Apache-2.0
// Reading an INI file into memory (inifileOpen).
//
// Lines are taken whole, however long, and counted as an editor counts them.
// A name or value that a record cannot hold refuses the whole file rather than
// being cut: a configuration applied from a cut value would not be the one the
// file holds. The caller learns the line through inifileGetOpenErrorLine.
//
// Only a regular file is read, of at most kFileMax bytes and kRecordsMax
// sections and keys, with no NUL byte; anything else is refused as a file
// that cannot be opened, and openRefusal says why.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/stdio_file.h"
#include "config/ini_records.h"
#include "runtime/guarded.h"

namespace {

int g_openErrorLine = 0;

using zep::common::StdioFile;
using IniFile = std::unique_ptr<InifileFile, zep::ini::FileCloser>;

enum class LineResult { Ok, TooLong, TooMany, NoMemory };

zep::ini::OpenRefusal g_refusal = zep::ini::OpenRefusal::kNone;

// Notes why the file was refused; the status of a file that cannot be opened.
[[nodiscard]] int refuse(zep::ini::OpenRefusal why) {
  g_refusal = why;
  return INIFILE_ERR_OPEN;
}

std::string_view trimSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

[[nodiscard]] bool fits(std::string_view text) { return text.size() <= zep::ini::kTextMax; }

// Reads one physical line without its newline, taking its bytes from the
// budget; false at end of file or when the budget is spent.
[[nodiscard]] bool readLine(std::FILE *in, std::string &line, size_t &budget) {
  line.clear();
  int c;
  while (budget > 0 && (c = getc_unlocked(in)) != EOF) {
    --budget;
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

// What one useful text is: a section header, a key, or nothing to keep.
struct Parsed {
  enum Kind { kNothing, kHeader, kKey } kind = kNothing;
  std::string_view name;
  std::string_view value;
};

Parsed parse(std::string_view text) {
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find(']');
    if (close != std::string_view::npos) return {Parsed::kHeader, trimSpaces(text.substr(1, close - 1)), {}};
  }
  size_t equals = text.find('=');
  if (equals == std::string_view::npos) return {};
  return {Parsed::kKey, trimSpaces(text.substr(0, equals)), trimSpaces(text.substr(equals + 1))};
}

// Appends what the lines hold. The tails are kept here, so that appending
// does not walk the chains: the records have no tail link of their own.
struct Reader {
  InifileFile *file;
  InifileSection *current = nullptr;
  InifileKey *lastKey = nullptr;
  size_t records = 0;

  LineResult take(std::string_view text, int lineNumber) {
    Parsed line = parse(text);
    if (line.kind == Parsed::kNothing) return LineResult::Ok;
    if (!fits(line.name) || !fits(line.value)) return LineResult::TooLong;
    if (line.kind == Parsed::kKey && current == nullptr) return LineResult::Ok;  // before the first header
    if (++records > zep::ini::kRecordsMax) return LineResult::TooMany;
    if (line.kind == Parsed::kHeader) {
      current = zep::ini::appendSection(file, current, line.name, lineNumber);
      lastKey = nullptr;
      return current != nullptr ? LineResult::Ok : LineResult::NoMemory;
    }
    lastKey = zep::ini::appendKey(current, lastKey, line.name, line.value, lineNumber);
    return lastKey != nullptr ? LineResult::Ok : LineResult::NoMemory;
  }
};

// Reads at most kFileMax bytes, whatever the file's size claimed.
[[nodiscard]] int readInto(std::FILE *in, InifileFile *file) {
  Reader reader{file};
  std::string line;
  int lineNumber = 0;
  size_t budget = zep::ini::kFileMax;
  int nulLine = 0;
  while (readLine(in, line, budget)) {
    ++lineNumber;
    // A NUL would end a name or value where the file does not: a text file
    // holds none, and applying what comes before it would not be the file.
    // The file is still read to its end, so that its size is checked too.
    if (nulLine == 0 && line.find('\0') != std::string::npos) nulLine = lineNumber;
    LineResult result = reader.take(usefulText(std::move(line)), lineNumber);
    if (result == LineResult::NoMemory) return INIFILE_OK;  // keep what was read
    if (result == LineResult::TooMany) return refuse(zep::ini::OpenRefusal::kTooLarge);
    if (result == LineResult::TooLong) {
      g_openErrorLine = lineNumber;
      return INIFILE_ERR_TOO_LONG;
    }
  }
  if (budget == 0 && std::getc(in) != EOF) return refuse(zep::ini::OpenRefusal::kTooLarge);
  if (nulLine != 0) {
    g_openErrorLine = nulLine;
    return refuse(zep::ini::OpenRefusal::kNulByte);
  }
  return INIFILE_OK;
}

// Opens without blocking (a FIFO with no writer would wait for one) and
// refuses anything but a regular file of at most kFileMax bytes before any
// byte is read.
StdioFile openRegular(const char *path, int &status) {
  status = INIFILE_ERR_OPEN;
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    status = refuse(zep::ini::OpenRefusal::kNotRegular);
    return nullptr;
  }
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > zep::ini::kFileMax) {
    ::close(fd);
    status = refuse(zep::ini::OpenRefusal::kTooLarge);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  StdioFile in(::fdopen(fd, "r"));
  if (!in) {
    ::close(fd);
    return nullptr;
  }
  status = INIFILE_OK;
  return in;
}

[[nodiscard]] int openFile(const char *path, InifileFile **out) {
  if (std::strlen(path) > INIFILE_PATH_MAX) return INIFILE_ERR_OPEN;
  int status = INIFILE_OK;
  StdioFile in = openRegular(path, status);
  if (!in) return status;
  IniFile file(zep::ini::makeRecord<InifileFile>(INIFILE_TAG_FILE));
  if (!file) return INIFILE_ERR_MEMORY;
  std::strcpy(file->path, path);
  status = readInto(in.get(), file.get());
  if (status != INIFILE_OK) return status;
  *out = file.release();
  return INIFILE_OK;
}

}  // namespace

namespace zep::ini {

OpenRefusal openRefusal() { return g_refusal; }

bool keyLineReadsBack(std::string_view name, std::string_view value) {
  // The store saves a key as name, "=", value and a line end; a line end
  // inside starts a line of its own.
  std::string written;
  written.append(name).append("=").append(value);
  std::string_view lead = trimSpaces(name);
  const bool commented = !lead.empty() && (lead[0] == '#' || lead[0] == ';');
  for (size_t start = 0;;) {
    const size_t end = written.find('\n', start);
    const std::string_view piece =
        std::string_view(written).substr(start, end == std::string::npos ? end : end - start);
    const std::string text = usefulText(std::string(piece));
    const Parsed read = parse(text);
    // The one key itself, or for a commented name lines that are not read.
    const bool asWritten = start == 0 && !commented
                               ? end == std::string::npos && read.kind == Parsed::kKey && read.name == name &&
                                     read.value == value && fits(name) && fits(value)
                               : read.kind == Parsed::kNothing;
    if (!asWritten) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace zep::ini

extern "C" int inifileOpen(const char *path, InifileFile **file) {
  g_openErrorLine = 0;
  g_refusal = zep::ini::OpenRefusal::kNone;
  if (file == nullptr) return INIFILE_ERR_OPEN;
  *file = nullptr;
  if (path == nullptr) return INIFILE_ERR_OPEN;
  return zep::runtime::guarded([&] { return openFile(path, file); }, [] { return INIFILE_ERR_MEMORY; });
}

extern "C" int inifileGetOpenErrorLine(void) { return g_openErrorLine; }

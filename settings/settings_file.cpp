// Reading the settings file: a small state machine over its characters, as
// the service manager's own reader works, and the lookup that puts the
// environment in front of it.
#include "settings/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "console/terminal/file_descriptor.h"
#include "settings/settings.h"

namespace kb {
namespace {

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || isLineEnd(c); }

// Reads assignments one character at a time; each place in a line is a
// step of its own, which says where the next character is read.
class AssignmentReader {
 public:
  void read(char c) {
    switch (place_) {
      case Place::beforeName: beforeName(c); break;
      case Place::name: inName(c); break;
      case Place::beforeValue: beforeValue(c); break;
      case Place::value: inValue(c); break;
      case Place::valueEscape: afterValueEscape(c); break;
      case Place::singleQuoted: singleQuoted(c); break;
      case Place::doubleQuoted: doubleQuoted(c); break;
      case Place::doubleQuotedEscape: afterDoubleQuotedEscape(c); break;
      case Place::comment: inComment(c); break;
      case Place::commentEscape: afterCommentEscape(c); break;
    }
  }

  // The last line needs no line end.
  std::vector<std::pair<std::string, std::string>> end() && {
    if (place_ != Place::beforeName && place_ != Place::name && place_ != Place::comment &&
        place_ != Place::commentEscape) {
      finish();
    }
    return std::move(assignments_);
  }

 private:
  // Where the reader stands in the text.
  enum class Place {
    beforeName,
    name,
    beforeValue,
    value,
    valueEscape,
    singleQuoted,
    doubleQuoted,
    doubleQuotedEscape,
    comment,
    commentEscape,
  };

  void beforeName(char c) {
    if (c == '#' || c == ';') {
      place_ = Place::comment;
    } else if (!isBlank(c)) {
      place_ = Place::name;
      name_ += c;
      nameEnd_ = name_.size();
    }
  }

  void inName(char c) {
    if (isLineEnd(c)) {
      // A line without "=" assigns nothing.
      name_.clear();
      nameEnd_ = 0;
      place_ = Place::beforeName;
    } else if (c == '=') {
      place_ = Place::beforeValue;
    } else {
      name_ += c;
      if (!isBlank(c)) nameEnd_ = name_.size();
    }
  }

  void beforeValue(char c) {
    if (isLineEnd(c)) {
      finish();
      place_ = Place::beforeName;
    } else if (c == '\'') {
      place_ = Place::singleQuoted;
    } else if (c == '"') {
      place_ = Place::doubleQuoted;
    } else if (c == '\\') {
      place_ = Place::valueEscape;
    } else if (!isBlank(c)) {
      place_ = Place::value;
      keep(c);
    }
  }

  void inValue(char c) {
    if (isLineEnd(c)) {
      finish();
      place_ = Place::beforeName;
    } else if (c == '\\') {
      place_ = Place::valueEscape;
    } else if (isBlank(c)) {
      value_ += c;
    } else {
      keep(c);
    }
  }

  void afterValueEscape(char c) {
    place_ = Place::value;
    // A backslash before the line's end continues the line.
    if (!isLineEnd(c)) keep(c);
  }

  void singleQuoted(char c) {
    if (c == '\'') {
      place_ = Place::beforeValue;
    } else {
      keep(c);
    }
  }

  void doubleQuoted(char c) {
    if (c == '"') {
      place_ = Place::beforeValue;
    } else if (c == '\\') {
      place_ = Place::doubleQuotedEscape;
    } else {
      keep(c);
    }
  }

  void afterDoubleQuotedEscape(char c) {
    place_ = Place::doubleQuoted;
    if (c == '"' || c == '\\' || c == '`' || c == '$') {
      keep(c);
    } else if (c != '\n') {
      keep('\\');
      keep(c);
    }
  }

  void inComment(char c) {
    if (c == '\\') {
      place_ = Place::commentEscape;
    } else if (isLineEnd(c)) {
      place_ = Place::beforeName;
    }
  }

  void afterCommentEscape(char c) {
    // A comment is one line, backslash or not: the next line is read for
    // itself, as the service manager has read it since version 254.
    place_ = isLineEnd(c) ? Place::beforeName : Place::comment;
  }

  // A character of the value that counts, and so ends it for now.
  void keep(char c) {
    value_ += c;
    valueEnd_ = value_.size();
  }

  void finish() {
    name_.resize(nameEnd_);
    value_.resize(valueEnd_);
    if (!name_.empty()) assignments_.emplace_back(name_, value_);
    name_.clear();
    value_.clear();
    nameEnd_ = valueEnd_ = 0;
  }

  Place place_ = Place::beforeName;
  std::vector<std::pair<std::string, std::string>> assignments_;
  std::string name_;
  std::string value_;
  // Where blanks at the end of the name or of an unquoted value begin; they
  // are not part of it unless an escape or a quote follows them.
  std::size_t nameEnd_ = 0;
  std::size_t valueEnd_ = 0;
};

}  // namespace

std::vector<std::pair<std::string, std::string>> assignmentsOf(std::string_view text) {
  AssignmentReader reader;
  for (const char c : text) reader.read(c);
  return std::move(reader).end();
}

namespace {

constexpr std::string_view filesName = "KNUCKLEBOONDOCK_SETTINGS_FILE";

// The paths of a colon-separated list, without empty ones.
std::vector<std::string> pathsOf(std::string_view list) {
  std::vector<std::string> paths;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    if (colon != 0) paths.emplace_back(list.substr(0, colon));
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return paths;
}

[[noreturn]] void unreadable(const std::string& path, int error) {
  throw SettingError{std::string(filesName) + " names " + quotedValue(path) + ", which cannot be read (" +
                     std::strerror(error) + ")"};
}

// The text of a settings file; empty when it does not exist, as systemd
// passes over an EnvironmentFile= marked with "-".
std::string textOf(const std::string& path) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.isOpen()) {
    if (errno == ENOENT) return {};
    unreadable(path, errno);
  }
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      unreadable(path, errno);
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace

SettingLookup withSettingsFiles(SettingLookup environment) {
  const std::optional<std::string_view> list = settingValue(environment, filesName);
  if (!list) return environment;
  // The first value that is not empty counts, so a later file's is kept
  // only where no earlier file and no line above gave one.
  auto fromFiles = std::make_shared<std::map<std::string, std::string, std::less<>>>();
  for (const std::string& path : pathsOf(*list)) {
    std::map<std::string, std::string, std::less<>> file;
    // Within one file a later line wins, as it does for the service manager.
    for (auto& [name, value] : assignmentsOf(textOf(path))) {
      if (name.starts_with("KNUCKLEBOONDOCK_") && name != filesName) file[name] = std::move(value);
    }
    for (auto& [name, value] : file) {
      if (!value.empty()) fromFiles->try_emplace(name, std::move(value));
    }
  }
  return [environment = std::move(environment), fromFiles](const char* name) -> const char* {
    const char* value = environment(name);
    if (value != nullptr && *value != '\0') return value;
    const auto found = fromFiles->find(std::string_view(name));
    return found != fromFiles->end() ? found->second.c_str() : value;
  };
}

}  // namespace kb

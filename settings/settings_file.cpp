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

}  // namespace

std::vector<std::pair<std::string, std::string>> assignmentsOf(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> assignments;
  std::string name;
  std::string value;
  // Where blanks at the end of the name or of an unquoted value begin; they
  // are not part of it unless an escape or a quote follows them.
  std::size_t nameEnd = 0;
  std::size_t valueEnd = 0;
  const auto finish = [&] {
    name.resize(nameEnd);
    value.resize(valueEnd);
    if (!name.empty()) assignments.emplace_back(name, value);
    name.clear();
    value.clear();
    nameEnd = valueEnd = 0;
  };
  const auto keep = [&](char c) {
    value += c;
    valueEnd = value.size();
  };

  Place place = Place::beforeName;
  for (const char c : text) {
    switch (place) {
      case Place::beforeName:
        if (c == '#' || c == ';') {
          place = Place::comment;
        } else if (!isBlank(c)) {
          place = Place::name;
          name += c;
          nameEnd = name.size();
        }
        break;
      case Place::name:
        if (isLineEnd(c)) {
          // A line without "=" assigns nothing.
          name.clear();
          nameEnd = 0;
          place = Place::beforeName;
        } else if (c == '=') {
          place = Place::beforeValue;
        } else {
          name += c;
          if (!isBlank(c)) nameEnd = name.size();
        }
        break;
      case Place::beforeValue:
        if (isLineEnd(c)) {
          finish();
          place = Place::beforeName;
        } else if (c == '\'') {
          place = Place::singleQuoted;
        } else if (c == '"') {
          place = Place::doubleQuoted;
        } else if (c == '\\') {
          place = Place::valueEscape;
        } else if (!isBlank(c)) {
          place = Place::value;
          keep(c);
        }
        break;
      case Place::value:
        if (isLineEnd(c)) {
          finish();
          place = Place::beforeName;
        } else if (c == '\\') {
          place = Place::valueEscape;
        } else if (isBlank(c)) {
          value += c;
        } else {
          keep(c);
        }
        break;
      case Place::valueEscape:
        place = Place::value;
        // A backslash before the line's end continues the line.
        if (!isLineEnd(c)) keep(c);
        break;
      case Place::singleQuoted:
        if (c == '\'') {
          place = Place::beforeValue;
        } else {
          keep(c);
        }
        break;
      case Place::doubleQuoted:
        if (c == '"') {
          place = Place::beforeValue;
        } else if (c == '\\') {
          place = Place::doubleQuotedEscape;
        } else {
          keep(c);
        }
        break;
      case Place::doubleQuotedEscape:
        place = Place::doubleQuoted;
        if (c == '"' || c == '\\' || c == '`' || c == '$') {
          keep(c);
        } else if (c != '\n') {
          keep('\\');
          keep(c);
        }
        break;
      case Place::comment:
        if (c == '\\') {
          place = Place::commentEscape;
        } else if (isLineEnd(c)) {
          place = Place::beforeName;
        }
        break;
      case Place::commentEscape:
        // A comment is one line, backslash or not: the next line is read
        // for itself, as the service manager has read it since version 254.
        place = isLineEnd(c) ? Place::beforeName : Place::comment;
        break;
    }
  }
  // The last line needs no line end.
  if (place != Place::beforeName && place != Place::name && place != Place::comment && place != Place::commentEscape) {
    finish();
  }
  return assignments;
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

// SPDX-License-Identifier: MIT
#include "displays/picture/user_dirs.h"

namespace displays::picture {

namespace {

constexpr std::string_view kHome = "$HOME";

bool blank(char c) { return c == ' ' || c == '\t'; }

// The folder one line sets `variable` to, or nothing when the line does
// not set it in a form the file allows.
std::optional<std::string> assignedIn(std::string_view line, std::string_view variable,
                                      std::string_view home) {
  std::size_t at = 0;
  while (at < line.size() && blank(line[at])) ++at;
  line.remove_prefix(at);
  // NAME="value": no blank around '=' (with one, the shell would run a
  // command, not set the variable).
  if (line.substr(0, variable.size()) != variable) return std::nullopt;
  line.remove_prefix(variable.size());
  if (line.substr(0, 2) != "=\"") return std::nullopt;
  line.remove_prefix(2);

  std::string value;
  std::size_t i = 0;
  if (line.substr(0, kHome.size()) == kHome &&
      (line.size() == kHome.size() || line[kHome.size()] == '/' || line[kHome.size()] == '"')) {
    value = home;
    i = kHome.size();
  }
  bool closed = false;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      closed = true;
      ++i;
      break;
    }
    if (c == '\\' && i + 1 < line.size()) {
      const char next = line[i + 1];
      if (next == '"' || next == '\\' || next == '$' || next == '`') {
        value += next;
        ++i;
        continue;
      }
    }
    // Any other expansion would be the shell's, which is not run here.
    if (c == '$' || c == '`') return std::nullopt;
    value += c;
  }
  if (!closed) return std::nullopt;
  // After the closing quote only blanks, or a comment after a blank.
  while (i < line.size() && blank(line[i])) ++i;
  if (i < line.size() && !(line[i] == '#' && blank(line[i - 1]))) return std::nullopt;
  if (value.empty() || value[0] != '/') return std::nullopt;
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  return value;
}

}  // namespace

std::optional<std::string> userDirFromText(std::string_view text, std::string_view variable,
                                           std::string_view home) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (auto folder = assignedIn(line, variable, home)) found = std::move(folder);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return found;
}

std::string picturesFolderFrom(const std::optional<std::string>& fileText, const char* home,
                               const char* picturesVariable) {
  if (fileText) {
    if (auto folder = userDirFromText(*fileText, "XDG_PICTURES_DIR", home != nullptr ? home : "")) {
      return *folder;
    }
  }
  if (picturesVariable != nullptr && *picturesVariable != '\0') return picturesVariable;
  return ".";
}

std::string userDirsPath(const char* configHome, const char* home) {
  if (configHome != nullptr && *configHome != '\0')
    return std::string(configHome) + "/user-dirs.dirs";
  if (home != nullptr && *home != '\0') return std::string(home) + "/.config/user-dirs.dirs";
  return {};
}

}  // namespace displays::picture

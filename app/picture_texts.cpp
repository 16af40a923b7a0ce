// SPDX-License-Identifier: MIT
#include "app/picture_texts.h"

#include <cstdint>

#include "console/sjis.h"
#include "sim/status_line.h"

namespace app {

namespace {

constexpr int kStatusRow = console::TextGrid::kRows;

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::optional<std::string> daysShown(const console::Screen& screen) {
  namespace fields = sim::status_fields;
  const console::TextGrid& grid = screen.text;
  for (std::size_t i = 0; i < fields::kDaysLabel.size(); ++i) {
    const console::Cell& cell = grid.at(kStatusRow, fields::kDaysLabelColumn + static_cast<int>(i));
    if (cell.kind != console::CellKind::kSingle ||
        cell.byte != static_cast<std::uint8_t>(fields::kDaysLabel[i])) {
      return std::nullopt;
    }
  }
  const std::string row = grid.rowBytes(kStatusRow);
  const std::string before =
      row.substr(fields::kDaysColumn - 1, fields::kDaysLabelColumn - fields::kDaysColumn);
  std::string days = trimmed(console::SjisCodec::instance().toUtf8(before));
  if (days.empty()) return std::nullopt;
  return days;
}

displays::picture::PngTexts pictureTexts(std::string_view program, std::string_view version,
                                         const sim::LaunchEntries& launch,
                                         const console::Screen& screen) {
  const console::SjisCodec& codec = console::SjisCodec::instance();
  displays::picture::PngTexts texts;
  texts.push_back({"Software", std::string(program) + " " + std::string(version)});
  const std::pair<const char*, const std::optional<std::string>*> answers[] = {
      {"Launch angle", &launch.angle},
      {"Launch speed", &launch.speed},
      {"Launch distance", &launch.distance},
  };
  for (const auto& [keyword, answer] : answers) {
    if (*answer) texts.push_back({keyword, codec.toUtf8(**answer)});
  }
  if (std::optional<std::string> days = daysShown(screen)) texts.push_back({"Elapsed days", *days});
  return texts;
}

}  // namespace app

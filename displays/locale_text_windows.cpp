// SPDX-License-Identifier: MIT
// Windows has no iconv: the transcript and redirected input are UTF-8
// there, whatever the console's code page, so no locale's set is ever
// made (fromEnvironment and named give none, and nothing else makes one).
#include "displays/locale_text.h"

namespace displays {

std::unique_ptr<LocaleCharset> LocaleCharset::fromEnvironment() { return nullptr; }

std::unique_ptr<LocaleCharset> LocaleCharset::named(const std::string&) { return nullptr; }

// Never called (no set is made), but the class is whole.
LocaleCharset::LocaleCharset(std::string name, void* toSet)
    : name_(std::move(name)), toSet_(toSet) {}

LocaleCharset::~LocaleCharset() = default;

bool LocaleCharset::encodeOne(std::string_view, std::string&) const { return false; }

std::unique_ptr<Charset::Decoder> LocaleCharset::decoder() const { return nullptr; }

}  // namespace displays

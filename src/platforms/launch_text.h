// Texts that scanners put into a shortcut's exe and start-folder fields.
//
// Steam splits an unquoted exe field at its first blank, so a program or
// folder path holding a blank has to be wrapped in double quotes. Pure; call
// from any thread.
#pragma once

#include <string>
#include <string_view>

namespace kelpo {

// `text` wrapped in double quotes when it holds a blank (U+0020) and does not
// already begin with a double quote; otherwise unchanged. No escaping.
std::string quote_if_blank(std::string_view text);

}  // namespace kelpo

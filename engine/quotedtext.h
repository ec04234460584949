#pragma once
// A text from a file or a cell, quoted in a message. A whole megabyte of cell or the raw bytes of
// a binary file must not end up in a message box or on the terminal, so the quote is shortened
// and control characters are shown as "?".

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// At most this many bytes of the text are quoted; a longer text ends in "...".
inline constexpr std::size_t kQuotedTextLength = 60;

// The text between single quotes: 'text'. Characters below code 32 and DEL become '?'; a text
// longer than kQuotedTextLength is cut there (never inside a UTF-8 character) and "..." follows
// inside the quotes. An ordinary short text is quoted unchanged.
std::string quotedText(std::string_view text);

}  // namespace velmora

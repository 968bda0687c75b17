#pragma once
// Conversions between the program's UTF-8 text and Windows' UTF-16. A
// Windows name may hold a surrogate without its pair, which is no
// character: it is carried in UTF-8 as the three bytes it would have as
// one (the form known as WTF-8), so that such a name comes back exactly
// and never becomes another file's name.

#include <string>
#include <string_view>

// Never fails: every UTF-16 unit has its bytes.
std::string Utf8FromUtf16(std::u16string_view text);

// False, with `out` undefined, for bytes that are no such text: a broken
// or overlong sequence, a value beyond U+10FFFF, or a surrogate pair written
// as two three-byte halves (a character has one form only).
bool Utf16FromUtf8(std::string_view text, std::u16string& out);

// The text as a terminal or a window may show it: each byte of a broken
// sequence, and each surrogate written alone, becomes '?'.
std::string ShownUtf8(std::string_view text);

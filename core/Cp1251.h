#pragma once
// Conversions between Windows code page 1251, the one 8-bit encoding of the
// program, and Unicode. Our own table, so that Linux and Windows agree.

#include <string>

// Every UTF-16 unit that the code page lacks (surrogates included) becomes '?'.
std::string Cp1251FromUtf16(const std::u16string& text);

// The Unicode character of one code page 1251 byte.
char16_t Utf16FromCp1251(unsigned char byte);

// The same text in UTF-8, for terminals that speak it.
std::string Utf8FromCp1251(const std::string& text);

// A UTF-8 text (a Linux file name) in code page 1251: a character the code
// page lacks, and every byte of a broken sequence, becomes '?'.
std::string Cp1251FromUtf8(const std::string& text);

#pragma once
// Conversions between the program's UTF-8 and Windows code page 1251, the
// encoding of the records, the report and the settings file. Our own table,
// so that Linux and Windows agree.

#include <string>

// Code page 1251 bytes (a record's line, an older settings file) in UTF-8.
std::string Utf8FromCp1251(const std::string& text);

// UTF-8 text in code page 1251: a character the code page lacks, and every
// byte of a broken sequence, becomes '?'.
std::string Cp1251FromUtf8(const std::string& text);

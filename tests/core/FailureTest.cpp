#include "core/Failure.h"
#include "core/Platform.h"
#include "core/RecordFile.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(FailureCause, NamesWhatWentWrong)
{
    EXPECT_EQ(FailureCause(std::make_exception_ptr(FileError("x.rla", 2)), 0),
              GetSystemErrorText(2));
    using Problem = DateTextError::Problem;
    const auto dateLine = [](std::size_t line, const std::string& text, Problem problem,
                             std::size_t length) {
        return FailureCause(
            std::make_exception_ptr(RecordDateError(line, DateTextError(text, problem), length)),
            0);
    };
    EXPECT_EQ(dateLine(6, "1.02.2003", Problem::NotDateText, 9),
              "Строка 6 должна содержать дату вида ДД.ММ.ГГГГ, а содержит \"1.02.2003\".\n");
    EXPECT_EQ(dateLine(2, "31.02.2026", Problem::NoSuchDate, 10),
              "Строка 2 содержит несуществующую дату \"31.02.2026\".\n");
    EXPECT_EQ(dateLine(4, "31.12.9999", Problem::NoNextDay, 10),
              "Строка 4 содержит дату \"31.12.9999\", после которой нет следующего дня.\n");
    // A long line is quoted by its start, marked as cut; control characters
    // (an escape sequence would act on a terminal) never reach the message.
    EXPECT_EQ(dateLine(2, "\x1b[2J" + std::string(70, 'x'), Problem::NotDateText, 5000),
              "Строка 2 должна содержать дату вида ДД.ММ.ГГГГ, а содержит \"?[2J" +
                  std::string(28, 'x') + "…\".\n");
    // A record's line is code page 1251; the message shows its characters.
    EXPECT_EQ(dateLine(3, "\xC4\xE0\xF2\xE0", Problem::NotDateText, 4),
              "Строка 3 должна содержать дату вида ДД.ММ.ГГГГ, а содержит \"Дата\".\n");
    EXPECT_EQ(
        FailureCause(std::make_exception_ptr(DateTextError("31.02.2026", Problem::NoSuchDate)), 0),
        "Текст содержит несуществующую дату \"31.02.2026\".\n");
    EXPECT_EQ(FailureCause(std::make_exception_ptr(std::bad_alloc()), 0), "Недостаточно памяти.\n");
    // Anything else: the thread's last error, as it was when the failure was caught.
    EXPECT_EQ(FailureCause(std::make_exception_ptr(std::runtime_error("?")), 5),
              GetSystemErrorText(5));
    EXPECT_EQ(FailureCause(std::make_exception_ptr(std::runtime_error("?")), 0), "");
}

#ifndef _WIN32
// The C library's texts follow the locale, which a command-line tool
// cannot count on: every code the system defines has a Russian text.
TEST(FailureCause, EverySystemCodeHasARussianText)
{
    for (unsigned code = 1; code <= 133; ++code) {
        if (code == 41 || code == 58) // numbers Linux leaves unused
            continue;
        const std::string text = GetSystemErrorText(code);
        EXPECT_EQ(text.find("Системная ошибка"), std::string::npos) << code;
        // A Russian capital letter first: А to Я are 0xD0 0x90 to 0xD0 0xAF in UTF-8.
        ASSERT_GE(text.size(), 2u) << code;
        EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xD0) << code;
    }
    EXPECT_EQ(GetSystemErrorText(ENOSYS), "Файловая система не поддерживает эту операцию.\n");
}
#endif

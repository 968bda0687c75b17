#include "core/Failure.h"
#include "core/Platform.h"
#include "core/RecordFile.h"

#include <gtest/gtest.h>

TEST(FailureCause, NamesWhatWentWrong)
{
    EXPECT_EQ(FailureCause(std::make_exception_ptr(FileError("x.rla", 2)), 0), GetSystemErrorText(2));
    EXPECT_EQ(FailureCause(std::make_exception_ptr(RecordDateError(6, "1.02.2003")), 0),
              "Строка 6 должна содержать дату вида ДД.ММ.ГГГГ, а содержит \"1.02.2003\".\n");
    EXPECT_EQ(FailureCause(std::make_exception_ptr(std::bad_alloc()), 0), "Недостаточно памяти.\n");
    // Anything else: the thread's last error, as it was when the failure was caught.
    EXPECT_EQ(FailureCause(std::make_exception_ptr(std::runtime_error("?")), 5), GetSystemErrorText(5));
    EXPECT_EQ(FailureCause(std::make_exception_ptr(std::runtime_error("?")), 0), "");
}

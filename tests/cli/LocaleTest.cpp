// stampel-cli on Linux writes in the encoding of the user's locale: a
// terminal set to CP1251 or KOI8-R reads Russian, not UTF-8 bytes; the C
// locale (cron, a bare service) keeps UTF-8.
#ifndef _WIN32

#include "../core/TempFolder.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>

TEST(CliLocale, MessagesAreInTheLocalesEncoding)
{
    struct Case
    {
        const char* locale;
        std::string failed; // "Ошибка" in that encoding
        std::string number; // "№", or '?' where the encoding has none
    };
    const Case cases[] = {
        {"ru_RU.UTF-8", "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0", "\xE2\x84\x96"},
        {"ru_RU.CP1251", "\xCE\xF8\xE8\xE1\xEA\xE0", "\xB9"},
        {"ru_RU.KOI8-R", "\xEF\xDB\xC9\xC2\xCB\xC1", "?"},
        {"C", "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0", "\xE2\x84\x96"},
    };
    TempFolder folder;
    // A record named in UTF-8, as Linux names are, whose date line is no date.
    const std::string record = folder.Path("\xE2\x84\x96"
                                           "1.rla");
    WriteBytes(record, "$100\r\nno date\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        if (locale_t probe = newlocale(LC_CTYPE_MASK, c.locale, nullptr)) {
            freelocale(probe);
        } else {
            std::printf("%s: skipped, the locale is not generated here\n", c.locale);
            continue;
        }
        const Finished run = RunToEnd({"env", std::string("LC_ALL=") + c.locale, STAMPEL_CLI_PATH,
                                       "--date", "01.01.2004", record},
                                      folder.Path("said.txt"));
        EXPECT_TRUE(run.ExitedWith(1)) << run.status;
        EXPECT_EQ(run.said.rfind(c.failed, 0), 0u) << run.said;
        EXPECT_NE(run.said.find("/" + c.number + "1.rla"), std::string::npos) << run.said;
    }
}

#endif

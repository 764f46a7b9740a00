// The language setting starts from the user's locale.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/Processor.h"
#include "core/UserLocale.h"
#include "params/ParameterDefinitions.h"
#include "support/Portable.h"

using namespace Steinberg;

// Narrow names as the POSIX locale variables give them: in these cases a Japanese name has the
// language and the region ("ja_JP"), with or without an encoding suffix, while a bare "ja",
// another language, "C" and a null pointer all answer false.
TEST(UserLocale, JapaneseNames) {
    EXPECT_TRUE(Tolmer::isJapaneseLocaleName("ja_JP"));
    EXPECT_TRUE(Tolmer::isJapaneseLocaleName("ja_JP.UTF-8"));
    EXPECT_FALSE(Tolmer::isJapaneseLocaleName("ja"));
    EXPECT_FALSE(Tolmer::isJapaneseLocaleName("en_US.UTF-8"));
    EXPECT_FALSE(Tolmer::isJapaneseLocaleName("C"));
    EXPECT_FALSE(Tolmer::isJapaneseLocaleName(static_cast<const char*>(nullptr)));
}

// Windows names the user locale by language and region ("ja-JP"); any
// Japanese one counts.
TEST(UserLocale, JapaneseWindowsNames) {
    EXPECT_TRUE(Tolmer::isJapaneseLocaleName(L"ja-JP"));
    EXPECT_TRUE(Tolmer::isJapaneseLocaleName(L"ja"));
    // "jam" starts with the letters "ja" but is another language, so the match has to end at the
    // language part and cannot just compare the first two letters.
    EXPECT_FALSE(Tolmer::isJapaneseLocaleName(L"jam-JM"));
    EXPECT_FALSE(Tolmer::isJapaneseLocaleName(L"en-US"));
    EXPECT_FALSE(Tolmer::isJapaneseLocaleName(L""));
    EXPECT_FALSE(Tolmer::isJapaneseLocaleName(static_cast<const wchar_t*>(nullptr)));
}

TEST(UserLocale, NewProcessorTakesTheLanguageFromTheLocale) {
#if defined(_WIN32)
    GTEST_SKIP() << "the POSIX locale variables are Linux's; WindowsUserLocaleTest checks the Windows user locale";
#endif
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        double language;
    };
    // Each case reads left to right as LC_ALL, LC_MESSAGES and LANG, with a null pointer meaning
    // unset. A set LC_ALL wins over a Japanese LANG, and "C.UTF-8" there gives 0 even though LANG
    // is Japanese. An empty LC_ALL is passed over, so LC_MESSAGES decides. With both unset, LANG
    // decides. With nothing set, the language is 0.
    const Case cases[] = {{"ja_JP.UTF-8", nullptr, "en_US", 1.0},
                          {"", "ja_JP.eucJP", "en_US", 1.0},
                          {nullptr, nullptr, "ja_JP.UTF-8", 1.0},
                          {"C.UTF-8", nullptr, "ja_JP.UTF-8", 0.0},
                          {nullptr, nullptr, nullptr, 0.0}};
    for (const Case& c : cases) {
        // Every variable is set or unset in every case, so no value carries over from the case
        // before.
        for (auto [name, value] : {std::pair{"LC_ALL", c.all}, {"LC_MESSAGES", c.messages}, {"LANG", c.lang}}) {
            if (value) TestHost::setEnvironment(name, value);
            else TestHost::unsetEnvironment(name);
        }
        // The language is taken from the environment when a Processor is constructed, so each case
        // builds a new one after the environment is set.
        auto processor = owned(new Vst::Processor());
        EXPECT_EQ(processor->value(Tolmer::kParamLanguage), c.language) << (c.lang ? c.lang : "-");
        // The rest of the settings keep their table defaults.
        EXPECT_EQ(processor->value(Tolmer::kParamLatencyNotification), 1.0);
    }
    // The variables are cleared at the end so that later tests in the same process do not see the
    // last case's values.
    TestHost::unsetEnvironment("LC_ALL");
    TestHost::unsetEnvironment("LC_MESSAGES");
    TestHost::unsetEnvironment("LANG");
}

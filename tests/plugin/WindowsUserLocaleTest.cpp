// The Windows module's language setting starts from the user default locale
// (GetUserDefaultLocaleName). Wine takes that locale from the Unix one, so
// scripts/build-windows.sh runs this program once with LANG=ja_JP.UTF-8 and
// once with LANG=en_US.UTF-8, naming the language it expects in
// TOLMER_EXPECTED_LANGUAGE ("ja" or "en"); without it the test is skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/UserLocale.h"
#include "support/TestHost.h"

using namespace TestHost;

TEST(WindowsUserLocale, PluginStartsInTheUsersLanguage) {
    const char* expected = std::getenv("TOLMER_EXPECTED_LANGUAGE");
    if (!expected || !*expected) GTEST_SKIP() << "scripts/build-windows.sh runs this under a chosen locale";
    const bool japanese = std::string(expected) == "ja";

    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 0);
    EXPECT_EQ(std::wstring(name), japanese ? L"ja-JP" : L"en-US");
    EXPECT_EQ(Tolmer::userLocaleIsJapanese(), japanese);

    // The module's processor starts with the language setting (id 80) of the
    // locale; its state holds it after the reserved header.
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    Plugin plugin(module);
    ASSERT_TRUE(plugin.ok());
    const std::vector<uint8_t> state = plugin.state();
    ASSERT_EQ(state.size(), 704u);
    EXPECT_EQ(stateValueAt(state, 8 + (80 - 1) * 8), japanese ? 1.0 : 0.0);
}

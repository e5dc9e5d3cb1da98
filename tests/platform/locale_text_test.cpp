/*
 * Checks LocaleTextFromUtf8 under a temporarily switched locale. In a UTF-8 locale the text comes
 * back byte for byte. In a single-byte locale it is converted, and the result is nullopt when any
 * character has no counterpart.
 */
#include "platform/posix/locale_text.h"

#include "test_support.h"

#include <gtest/gtest.h>

namespace sievix::platform {
namespace {

TEST(LocaleText, UnchangedInUtf8) {
  testing::ScopedLocale utf8("C.UTF-8");
  // Fails rather than skips, since the C.UTF-8 locale is expected to exist wherever the tests run.
  ASSERT_TRUE(utf8.Active());
  EXPECT_EQ(LocaleEncodingName(), "UTF-8");
  EXPECT_EQ(LocaleTextFromUtf8("caf\xc3\xa9 5 \xe2\x82\xac"), "caf\xc3\xa9 5 \xe2\x82\xac");
}

TEST(LocaleText, InASingleByteLocale) {
  testing::ScopedLocale latin1("en_US.ISO-8859-1");
  if (!latin1.Active())
    GTEST_SKIP() << "en_US.ISO-8859-1 is not installed";
  // Checks the encoding name first, so a wrong conversion is seen to come from the locale and not
  // from the converter.
  EXPECT_EQ(LocaleEncodingName(), "ISO-8859-1");
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"CAF\xc3\x89", "CAF\xc9"},
      {"\xc3\x9f\xc3\xbf", "\xdf\xff"},
      {"5 \xe2\x82\xac", std::nullopt},  // the euro sign is no Latin-1 character
      {"\xc4\xb1", std::nullopt},        // nor is the dotless i
  };
  for (const auto& [utf8, expected] : cases)
    EXPECT_EQ(LocaleTextFromUtf8(utf8), expected) << utf8;
}

}  // namespace
}  // namespace sievix::platform

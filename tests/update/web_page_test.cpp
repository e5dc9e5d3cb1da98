/*
 * Tests OpenWebPage, which hands an address to the desktop and reports whether it was accepted.
 * When the desktop refuses, it shows one critical error that ends with the address. The fake
 * desktop records every address handed to it, whether accepted or refused.
 */
#include "update/web_page.h"

#include "fake_desktop.h"

#include <gtest/gtest.h>

namespace sievix::update {
namespace {

using platform::FakeDesktop;
using platform::MessageButtons;
using platform::MessageIcon;

// Blanks, a query and an odd scheme: the address must reach the desktop and the message as is.
constexpr const char* kAddress = "  https://www.example.com/a b/?q=1&r=%20#x ";

TEST(OpenWebPage, AcceptedAddressIsHandedOnUnchangedWithoutMessage) {
  FakeDesktop desktop;
  EXPECT_TRUE(OpenWebPage(desktop, kAddress));
  EXPECT_EQ(desktop.openedWebAddresses, std::vector<std::string>{kAddress});
  EXPECT_TRUE(desktop.messages.empty());
}

TEST(OpenWebPage, RefusedAddressIsNamedInTheErrorMessage) {
  FakeDesktop desktop;
  // The fake now refuses addresses, but it still records the one that was tried.
  desktop.webAddressesAccepted = false;
  EXPECT_FALSE(OpenWebPage(desktop, kAddress));

  EXPECT_EQ(desktop.openedWebAddresses, std::vector<std::string>{kAddress});
  ASSERT_EQ(desktop.messages.size(), 1u);
  const auto& message = desktop.messages[0];
  EXPECT_EQ(message.title, "Error Launching Browser");
  EXPECT_EQ(message.icon, MessageIcon::Critical);
  EXPECT_EQ(message.buttons, MessageButtons::Ok);
  // The text is compared word for word, with two blanks after each sentence and the address
  // appended untrimmed, so any change in wording fails this test.
  EXPECT_EQ(message.text,
            std::string("An error occured trying to launch your web browser.  This problem is "
                        "likely because your system does not have a default web browser set up, "
                        "or you are not connected to the Internet.  It is recommended you try to "
                        "correct the problem and then try again.  Otherwise, you will need to "
                        "manually launch your browser and/or connect to the Internet and then go "
                        "to ") +
                kAddress);
}

}  // namespace
}  // namespace sievix::update

/*
 * Opens an address in the desktop's browser; when that fails, an error box tells the person and
 * ends with the address to visit by hand.
 */
#include "update/web_page.h"

#include <string>

namespace sievix::update {

bool OpenWebPage(platform::Desktop& desktop, std::string_view address) {
  if (desktop.OpenWebAddress(address))
    return true;

  std::string text =
      "An error occured trying to launch your web browser.  This problem is likely because "
      "your system does not have a default web browser set up, or "
      "you are not connected to the Internet.  It is recommended you try to correct the "
      "problem and then try again.  Otherwise, you will need to manually launch your browser "
      "and/or connect to the Internet and then go to ";
  text += address;
  desktop.ShowMessage(text, "Error Launching Browser", platform::MessageIcon::Critical,
                      platform::MessageButtons::Ok);
  // With false, CheckForUpdates returns at once without asking whether to go on.
  return false;
}

}  // namespace sievix::update

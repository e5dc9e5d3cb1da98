#pragma once
// The program's message boxes on Qt, built apart from showing them so their setup is tested
// without a modal loop.

#include "platform/desktop.h"

#include <QMessageBox>

#include <string_view>

namespace sievix::platform {

// Gives box the title, the text (lone CRs turned into line breaks, shown as plain text), the
// icon and the buttons: OK, or Yes and No with Yes the default.
void SetUpMessageBox(QMessageBox& box, std::string_view text, std::string_view title,
                     MessageIcon icon, MessageButtons buttons);

// The answer for the button a box was closed with.
MessageAnswer AnswerFromButton(MessageButtons buttons, int clickedButton);

}  // namespace sievix::platform

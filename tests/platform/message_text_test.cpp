/*
 * Checks that MessageBoxText turns each lone CR into LF and each CR LF pair into a single LF,
 * while keeping a lone LF and every other byte, NUL included, as written.
 */
#include "platform/posix/message_text.h"

#include <gtest/gtest.h>

namespace sievix::platform {
namespace {

// Holds the text as the program writes it and as the message box must show it.
struct TextCase {
  std::string written;
  std::string shown;
};

class MessageBoxTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(MessageBoxTextTest, BreaksLinesAtCarriageReturns) {
  EXPECT_EQ(MessageBoxText(GetParam().written), GetParam().shown);
}

// Example: "cr then crlf\r\r\nx" gives two LFs, one for the lone CR and one for the CR LF pair.
// The NUL case passes its length of 8 so the literal is not cut at the NUL.
INSTANTIATE_TEST_SUITE_P(
    LineBreaks, MessageBoxTextTest,
    testing::Values(TextCase{"", ""}, TextCase{"no breaks  at all ", "no breaks  at all "},
                    TextCase{"one\rtwo", "one\ntwo"},
                    TextCase{"Lines kept: 3\r\rLines removed: 2",
                             "Lines kept: 3\n\nLines removed: 2"},
                    TextCase{"\rlead and trail\r", "\nlead and trail\n"},
                    TextCase{"crlf\r\nstays one", "crlf\nstays one"},
                    TextCase{"cr then crlf\r\r\nx", "cr then crlf\n\nx"},
                    TextCase{"lf\nalone", "lf\nalone"},
                    TextCase{std::string("nul\0kept", 8), std::string("nul\0kept", 8)}));

}  // namespace
}  // namespace sievix::platform

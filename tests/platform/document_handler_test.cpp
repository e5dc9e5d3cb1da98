// Which program opens a document: the desktop's choice for its type, read from the test's own
// desktop (its XDG_DATA_HOME, XDG_DATA_DIRS, XDG_CONFIG_HOME and XDG_CONFIG_DIRS), and never
// Sievix itself. GLib reads those folders once per process, so each case runs in a child of its
// own.

#include "platform/xdg/document_handler.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace sievix::platform {
namespace {

using testing::TempFolder;
using testing::WriteFile;

// A program that notes the arguments it was started with in NAME.started, made whole under
// another name first.
void WriteRecordingProgram(const std::string& path) {
  WriteFile(path, "#!/bin/sh\nprintf '%s' \"$*\" >\"$0.part\" && mv \"$0.part\" \"$0.started\"\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::string DesktopEntry(const std::string& name, const std::string& exec) {
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
         " %f\nMimeType=text/plain;\n";
}

class DocumentHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder :
         {"bin", "data-home/applications", "data/applications", "config", "config-dirs"}) {
      std::filesystem::create_directories(root_.File(folder));
    }
    // A stand-in for this program, found on PATH as our entry's TryExec and Exec say, and one
    // for another text viewer.
    WriteRecordingProgram(root_.File("bin/sievix"));
    WriteRecordingProgram(root_.File("bin/text-viewer"));
    WriteFile(root_.File("out.new"), "alpha keep\ngamma KEEP\n");
  }

  void Register(const std::string& entry, const std::string& contents) {
    WriteFile(root_.File("data/applications/" + entry), contents);
  }
  void RegisterOurEntry() {
    WriteFile(root_.File("data/applications/sievix.desktop"), testing::ReadFile(kOurEntry));
  }
  void RegisterViewer() { Register("text-viewer.desktop", DesktopEntry("Viewer", Viewer())); }
  void SetDefault(const std::string& entry) {
    WriteFile(root_.File("config/mimeapps.list"),
              "[Default Applications]\ntext/plain=" + entry + ";\n");
  }
  std::string Viewer() const { return root_.File("bin/text-viewer"); }

  // Opens the document in a child with the test's desktop and expects the outcome. The desktop
  // finds programs for a type through the index of each folder of entries, which installing a
  // program brings up to date.
  void ExpectOpening(HandlerOutcome expected) {
    const std::string index = "update-desktop-database '" + root_.File("data/applications") + "'";
    ASSERT_EQ(std::system(index.c_str()), 0) << "desktop-file-utils";
    const std::string document = root_.File("out.new");
    const std::string ownProgram = root_.File("bin/sievix");
    const std::string path = root_.File("bin") + ":" + std::getenv("PATH");
    EXPECT_EXIT(
        {
          ::setenv("XDG_DATA_HOME", root_.File("data-home").c_str(), 1);
          ::setenv("XDG_DATA_DIRS", root_.File("data").c_str(), 1);
          ::setenv("XDG_CONFIG_HOME", root_.File("config").c_str(), 1);
          ::setenv("XDG_CONFIG_DIRS", root_.File("config-dirs").c_str(), 1);
          ::setenv("PATH", path.c_str(), 1);
          ::unsetenv("XDG_CURRENT_DESKTOP");
          ::unsetenv("DISPLAY");
          ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
          const HandlerOutcome outcome =
              OpenWithHandlerOtherThanOurs(document, "sievix.desktop", ownProgram);
          std::_Exit(static_cast<int>(outcome));
        },
        ::testing::ExitedWithCode(static_cast<int>(expected)), "");
  }

  static constexpr const char* kOurEntry = SIEVIX_DESKTOP_ENTRY;
  TempFolder root_;
};

// Our entry and a text viewer are registered for text: the viewer gets the document whichever
// is the default. Without a default the desktop takes its first program for the type, which is
// ours by name.
TEST_F(DocumentHandlerTest, TheViewerGetsTheDocumentWhateverTheDefault) {
  for (const char* defaultEntry : {"sievix.desktop", "text-viewer.desktop", "none"}) {
    SCOPED_TRACE(defaultEntry);
    std::filesystem::remove(Viewer() + ".started");
    std::filesystem::remove(root_.File("config/mimeapps.list"));
    RegisterOurEntry();
    RegisterViewer();
    if (std::string(defaultEntry) != "none")
      SetDefault(defaultEntry);
    ExpectOpening(HandlerOutcome::Started);
    EXPECT_EQ(testing::ContentOnceItHolds(Viewer() + ".started", root_.File("out.new")),
              root_.File("out.new"));
    EXPECT_FALSE(testing::Exists(root_.File("bin/sievix.started")));
  }
}

TEST_F(DocumentHandlerTest, NothingStartsWhenOnlyOursIsRegistered) {
  struct Case {
    const char* what;
    const char* defaultEntry;  // or none
    bool copyUnderAnotherName;
  };
  for (const Case& c : {Case{"ours, the default", "sievix.desktop", false},
                        Case{"ours, no default set", nullptr, false},
                        Case{"a copy of ours under another name", "my-sievix.desktop", true}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_.File("data/applications"));
    std::filesystem::create_directories(root_.File("data/applications"));
    std::filesystem::remove(root_.File("config/mimeapps.list"));
    RegisterOurEntry();
    if (c.copyUnderAnotherName) {
      // Through a link, as /usr/bin/sievix leads to the program folder.
      std::filesystem::create_symlink("sievix", root_.File("bin/sievix-link"));
      Register("my-sievix.desktop", DesktopEntry("My Sievix", root_.File("bin/sievix-link")));
    }
    if (c.defaultEntry != nullptr)
      SetDefault(c.defaultEntry);
    ExpectOpening(HandlerOutcome::NoOtherHandler);
    EXPECT_FALSE(testing::Exists(root_.File("bin/sievix.started")));
  }
}

// Then the desktop's launcher has its say, as it always had.
TEST_F(DocumentHandlerTest, NoProgramForTheTypeAtAllIsToldApart) {
  ExpectOpening(HandlerOutcome::NoHandlerKnown);
}

// A default whose program is gone gives way to the next.
TEST_F(DocumentHandlerTest, AProgramThatCannotStartGivesWayToTheNext) {
  Register("broken.desktop", DesktopEntry("Broken", root_.File("bin/no-such-viewer")));
  RegisterOurEntry();
  RegisterViewer();
  SetDefault("broken.desktop");
  ExpectOpening(HandlerOutcome::Started);
  EXPECT_EQ(testing::ContentOnceItHolds(Viewer() + ".started", root_.File("out.new")),
            root_.File("out.new"));
}

}  // namespace
}  // namespace sievix::platform

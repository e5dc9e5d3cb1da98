// The main window offscreen, with the recording desktop and real widgets, keys and files.

#include "ui/main_window.h"

#include "fake_desktop.h"
#include "platform/qt/qt_key_sender.h"
#include "test_support.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace sievix::ui {
namespace {

using platform::FakeDesktop;
using platform::MessageAnswer;

// Each test gets a fresh fixture, so every counter starts at zero. The window is built only when a
// test calls Open, which lets a test change values or hooks first, as EmptyHooksDoNothing and
// RestoredSizeBecomesTheFixedSize do.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // MainWindow takes these values when it is built, so they must be set before Open;
    // helpFilePath is the path the help test expects back in helpRequests.
    values.appFolder = "/opt/sievix/";
    values.helpFilePath = "/opt/sievix/sievix.chm";
    // The fake desktop records each key string it is asked to send, and this handler also delivers
    // it to the focused widget. The Edit-menu tests can then check both the strings and their
    // effect on the text.
    desktop.onSendKeys = [](std::string_view keys) { platform::SendKeysToFocusedWidget(keys); };
    // OpensWithItsInitialContents expects this to run exactly once while the window opens.
    hooks.restorePlacement = [this](platform::PlacedWindow&) { ++restores; };
    // The caption is kept so ClosingSavesThePlacementOnce can check which window's placement was
    // saved; a second close must not add to the count.
    hooks.savePlacement = [this](platform::PlacedWindow& w) {
      ++saves;
      savedCaption = w.Caption();
    };
    // The hook must get the window's own placement object; window is set by Open before any
    // activation can reach this lambda.
    hooks.openingTransition = [this](platform::PlacedWindow& w) {
      ++transitions;
      EXPECT_EQ(&w, &window->Placement());
    };
    hooks.checkForUpdates = [this] { ++updateChecks; };
    hooks.showAbout = [this] { ++abouts; };
  }

  // A later call replaces and destroys the previous window, as the size test's loop relies on. The
  // wait for activation comes first because the focus and key tests need an active window.
  void Open() {
    window = std::make_unique<MainWindow>(desktop, values, hooks);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // Looks the object up by name among all of the window's descendants. A missing one is reported
  // with its name, and the caller still gets null back.
  template <typename T>
  T* Find(const char* name) {
    T* child = window->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QLineEdit* Text(const char* name) { return Find<QLineEdit>(name); }
  QComboBox* List(const char* name) { return Find<QComboBox>(name); }
  QAction* Action(const char* name) { return Find<QAction>(name); }

  // Picks an entry of the joiner list as a person does: the list drops down, the entry is
  // highlighted and Enter takes it, also when it is the entry already chosen.
  void ChooseJoiner(int index) {
    // Setting currentIndex from code does not count as a person's choice
    // (ChoosingAJoinerShowsRowOneForGood shows this). This goes through the drop-down list
    // instead, and focusing the list first matches what a click would do.
    QComboBox* list = List("cmbAndOr_0");
    list->setFocus();
    list->showPopup();
    QAbstractItemView* view = list->view();
    // Highlights the row in column 0 of the list's model, as hovering or the arrow keys would.
    view->setCurrentIndex(list->model()->index(index, 0));
    // Return on the popup's view takes the highlighted entry and emits the combo box's activation.
    // It does so even when the index does not change, which the same-joiner test needs.
    QTest::keyClick(view, Qt::Key_Return);
    ASSERT_EQ(list->currentIndex(), index);
    // Checks that the choice went through the whole popup path, ending with the list closed again.
    ASSERT_FALSE(view->isVisible()) << "the list closed again";
  }

  FakeDesktop desktop;
  platform::StartupValues values;
  MainWindowHooks hooks;
  std::unique_ptr<MainWindow> window;
  // Each counter is bumped by its hook in SetUp, so a test reads how often the window called that
  // hook.
  int restores = 0, saves = 0, transitions = 0, updateChecks = 0, abouts = 0;
  std::string savedCaption;

  // A drag from a file manager onto the control, as the window system delivers it to the
  // window: it enters, moves and is dropped. True when the window took the drag.
  bool Drop(QMimeData& data, const char* onto, Qt::DropActions actions, Qt::DropAction& taken) {
    // The centre is mapped into window coordinates because both events go to the window's QWindow
    // handle. Qt then finds the widget under that point itself, as with a drag from the window
    // system.
    QWidget* control = Find<QWidget>(onto);
    const QPointF at = control->mapTo(window.get(), control->rect().center());
    QWindow* handle = window->windowHandle();
    QDragEnterEvent enter(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &enter);
    // A refused enter ends the drag with no drop, as a real one does; taken is then left as the
    // caller set it.
    if (!enter.isAccepted())
      return false;
    // dropAction is read only after the window has handled the event, so it is the action the
    // window chose out of the offered ones.
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &drop);
    taken = drop.dropAction();
    return drop.isAccepted();
  }
};

// Gathers the item texts in order, so a test can compare a whole list in one expectation.
QStringList Entries(const QComboBox* list) {
  QStringList entries;
  for (int i = 0; i < list->count(); ++i)
    entries << list->itemText(i);
  return entries;
}

// ---- the window as it opens ------------------------------------------------------------

TEST_F(MainWindowTest, OpensWithItsInitialContents) {
  Open();
  EXPECT_EQ(window->objectName(), "frmMain");
  EXPECT_EQ(window->windowTitle(), "Sievix (Line Sifting Utility)");
  // The placement is restored once, during opening.
  EXPECT_EQ(restores, 1);

  // The order fixes the indexes used later: 1 is "do not contain", 2 is "equal" and 3 is "do not
  // equal".
  const QStringList operators = {"contain", "do not contain", "equal", "do not equal"};
  EXPECT_EQ(Entries(List("cmbCondition_0")), operators);
  EXPECT_EQ(Entries(List("cmbCondition_1")), operators);
  EXPECT_EQ(Entries(List("cmbAndOr_0")), (QStringList{"And", "Or"}));
  // Only the first row starts with a choice; the second row's condition and the joiner start empty
  // (index -1).
  EXPECT_EQ(List("cmbCondition_0")->currentText(), "contain");
  EXPECT_EQ(List("cmbCondition_1")->currentIndex(), -1);
  EXPECT_EQ(List("cmbAndOr_0")->currentIndex(), -1);
  for (const char* name : {"cmbCondition_0", "cmbCondition_1", "cmbAndOr_0"}) {
    EXPECT_FALSE(List(name)->isEditable()) << name;
  }
  // The second row stays hidden until a joiner is chosen by a person.
  EXPECT_FALSE(List("cmbCondition_1")->isVisible());
  EXPECT_FALSE(Text("txtKeep_1")->isVisible());
  for (const char* name : {"txtInputFile", "txtOutputFile", "txtKeep_0", "txtKeep_1"}) {
    EXPECT_TRUE(Text(name)->text().isEmpty()) << name;
  }
  EXPECT_FALSE(Find<QCheckBox>("chkCaseSensitive")->isChecked());
  EXPECT_EQ(window->focusWidget(), Text("txtInputFile"));

  struct Caption {
    const char* name;
    const char* text;
  };
  for (const Caption& c : {Caption{"Label3_6", "Input File:"}, Caption{"Label3_7", "Output File:"},
                           Caption{"Label3_0", "Keep only lines that ..."},
                           Caption{"lblStatus", "Examining Line: 0"}}) {
    const QLabel* label = Find<QLabel>(c.name);
    EXPECT_EQ(label->text(), c.text) << c.name;
    // All of these labels share the same text colour, checked through the palette's WindowText
    // role.
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0, 0, 128)) << c.name;
  }
  EXPECT_EQ(Find<QCheckBox>("chkCaseSensitive")->text(), "cAse SenSiTiVE");
  EXPECT_EQ(Find<QCheckBox>("chkCaseSensitive")->palette().color(QPalette::WindowText),
            QColor(0, 0, 128));
  EXPECT_EQ(Find<QPushButton>("btnFileInput")->text(), "...");
  // The ampersand makes O the access key; ACheckMovesTheFocus presses Alt+O to click it.
  EXPECT_EQ(Find<QPushButton>("BtnOk")->text(), "&Ok");
  EXPECT_TRUE(Find<QLabel>("lblStatus")->alignment() & Qt::AlignHCenter);
  EXPECT_TRUE(Find<QLabel>("Label3_6")->alignment() & Qt::AlignRight);
  EXPECT_EQ(Find<QLabel>("Label3_0")->font().family(), "Liberation Sans");
  EXPECT_EQ(Find<QLabel>("Label3_0")->font().pointSize(), 12);
  EXPECT_EQ(Find<QLabel>("Label3_6")->font().pointSize(), 8);
  EXPECT_NE(Find<QLabel>("Image1"), nullptr);
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(224, 224, 224));
  // Equal minimum and maximum sizes mean the window cannot be resized, and only the minimize
  // button is offered.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(MainWindowTest, PlacesControlsFromTwipsAtTheScreensDpi) {
  Open();
  // The expected rectangles assume 96 dpi, where one pixel is 15 twips (1440 / 96). A left edge of
  // 112 px is then 1680 twips.
  const double dpi = window->screen()->logicalDotsPerInchY();
  if (dpi != 96.0)
    GTEST_SKIP() << "the offscreen screen is at " << dpi << " dpi";
  // The expected rectangles are measured in the client area, so the menu bar's height is taken off
  // each widget's y.
  const int menu = Find<QWidget>("MenuBar")->height();
  struct Place {
    const char* name;
    QRect pixels;  // in the client area below the menu bar
  };
  for (const Place& p :
       {Place{"txtInputFile", {112, 88, 337, 19}}, Place{"btnFileInput", {456, 88, 25, 20}},
        Place{"Label3_0", {32, 176, 177, 25}}, Place{"txtKeep_0", {133, 200, 299, 19}},
        Place{"BtnOk", {216, 320, 89, 25}}, Place{"lblStatus", {104, 360, 313, 17}},
        Place{"Image1", {480, 8, 48, 48}}}) {
    const QRect actual = Find<QWidget>(p.name)->geometry().translated(0, -menu);
    EXPECT_EQ(actual, p.pixels) << p.name;
  }
  // Only the top-left corner and the width of this list are compared, not its height.
  const QRect list = List("cmbCondition_1")->geometry().translated(0, -menu);
  EXPECT_EQ(list.topLeft(), QPoint(30, 224));
  EXPECT_EQ(list.width(), 97);
  // Every control lies inside the window.
  for (const QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // Guards against the fixed window size clipping any direct child control.
    EXPECT_TRUE(window->rect().contains(child->geometry())) << child->objectName().toStdString();
  }
}

// The size read from the settings file becomes the window's fixed size, also after the window
// is shown and moved; one the controls cannot fit in, or larger than the screen, is held to
// what can be used.
TEST_F(MainWindowTest, RestoredSizeBecomesTheFixedSize) {
  // The callback gets the frame's outer size together with the window, so each case can check what
  // matters to it.
  struct SizeCase {
    const char* what;
    int width, height;  // 1/1440 inch, as the settings file gives them
    std::function<void(QSize outer, const QWidget& window)> expect;
  };
  // 9000 x 7000 twips at 15 twips per pixel is 600 x 466.67 px, and the expected 467 shows the
  // height rounded to the nearest pixel. The zero size must grow until the controls fit, and the
  // huge one is held to the screen's size.
  const SizeCase cases[] = {
      {"as stored", 9000, 7000,
       [](QSize outer, const QWidget&) { EXPECT_EQ(outer, QSize(600, 467)); }},
      {"too small for the controls", 0, 0,
       [](QSize outer, const QWidget& window) {
         EXPECT_GT(outer.width(), 0);
         for (const QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
           EXPECT_TRUE(window.rect().contains(child->geometry()))
               << child->objectName().toStdString();
         }
       }},
      {"larger than the screen", 99999999, 99999999,
       [](QSize client, const QWidget& window) { EXPECT_EQ(client, window.screen()->size()); }},
  };
  // Open is called on every pass, so each case gets a new window built with that case's
  // restorePlacement.
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Capturing c by reference is fine because the hook runs inside Open, in the same pass. A left
    // and top of 1500 twips are 100 px, so moving by 10 gives the expected 110, 110.
    hooks.restorePlacement = [&c](platform::PlacedWindow& w) {
      w.SetLeft(1500);
      w.SetTop(1500);
      w.SetSize(c.width, c.height);
    };
    Open();
    // GTEST_SKIP ends the whole test, not just this case.
    if (window->screen()->logicalDotsPerInchY() != 96.0)
      GTEST_SKIP() << "sizes are given in pixels at 96 dpi";
    // The window is moved after it is shown to check that the fixed size survives a move;
    // processEvents lets the move take effect before pos is read.
    window->move(window->pos() + QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_EQ(window->pos(), QPoint(110, 110));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "still of fixed size";
    c.expect(window->frameGeometry().size(), *window);
  }
}

TEST_F(MainWindowTest, ShowsTheProgramsIcon) {
  Open();
  EXPECT_FALSE(window->windowIcon().isNull());
  const QPixmap picture = Find<QLabel>("Image1")->pixmap();
  EXPECT_FALSE(picture.isNull());
  // The picture must not be wider than the label that shows it.
  EXPECT_LE(picture.width(), Find<QLabel>("Image1")->width());
}

TEST_F(MainWindowTest, MenusHaveTheirCaptionsAndOnlyF1) {
  Open();
  struct Item {
    const char* name;
    const char* caption;
  };
  for (const Item& m :
       {Item{"MenuFile", "&File"}, Item{"MenuEdit", "&Edit"}, Item{"MenuHelp", "&Help"}}) {
    EXPECT_EQ(Find<QMenu>(m.name)->title(), m.caption) << m.name;
  }
  // The shortcut texts are only part of the captions. The loop checks that no action has a
  // shortcut except Contents, which has F1.
  for (const Item& i :
       {Item{"MenuFileExit", "E&xit"}, Item{"MenuEditCut", "Cu&t                      Ctrl-X"},
        Item{"MenuEditCopy", "&Copy                   Ctrl-C"},
        Item{"MenuEditPaste", "&Paste                  Ctrl-V"},
        Item{"MenuHelpContents", "&Contents"}, Item{"MenuCheckForUpdates", "Check For &Updates"},
        Item{"MenuHelpAbout", "&About"}}) {
    EXPECT_EQ(Action(i.name)->text(), i.caption) << i.name;
    const QKeySequence expected =
        std::string_view(i.name) == "MenuHelpContents" ? QKeySequence(Qt::Key_F1) : QKeySequence();
    EXPECT_EQ(Action(i.name)->shortcut(), expected) << i.name;
  }
  // The Help menu has four entries, and the second is a separator.
  const QList<QAction*> help = Find<QMenu>("MenuHelp")->actions();
  ASSERT_EQ(help.size(), 4);
  EXPECT_TRUE(help[1]->isSeparator());
}

// ---- the joiner and the second row -------------------------------------------------------

TEST_F(MainWindowTest, ChoosingAJoinerShowsRowOneForGood) {
  Open();
  // Setting the list from the program is no choice of the person's.
  List("cmbAndOr_0")->setCurrentIndex(1);
  EXPECT_FALSE(List("cmbCondition_1")->isVisible());
  List("cmbAndOr_0")->setCurrentIndex(-1);

  // Choosing shows both second-row controls, leaves the condition empty and moves the focus to it.
  ChooseJoiner(1);  // "Or"
  EXPECT_TRUE(List("cmbCondition_1")->isVisible());
  EXPECT_TRUE(Text("txtKeep_1")->isVisible());
  EXPECT_EQ(List("cmbCondition_1")->currentIndex(), -1);
  EXPECT_EQ(window->focusWidget(), List("cmbCondition_1"));

  // Index 2 is "equal". Choosing "And" afterwards keeps the row shown and its values as they were.
  List("cmbCondition_1")->setCurrentIndex(2);
  Text("txtKeep_1")->setText("second");
  ChooseJoiner(0);  // "And" afterwards
  EXPECT_TRUE(List("cmbCondition_1")->isVisible());
  EXPECT_TRUE(Text("txtKeep_1")->isVisible());
  EXPECT_EQ(List("cmbCondition_1")->currentText(), "equal");
  EXPECT_EQ(Text("txtKeep_1")->text(), "second");
}

// Choosing the joiner that is already chosen is a choice all the same: the focus goes to the
// second row's condition again.
TEST_F(MainWindowTest, ChoosingTheSameJoinerAgainMovesTheFocusToRowOneAgain) {
  Open();
  ChooseJoiner(1);  // "Or"
  ASSERT_EQ(window->focusWidget(), List("cmbCondition_1"));
  // The focus is moved away first, so its return to the second row's condition can be seen.
  Text("txtKeep_0")->setFocus();
  ASSERT_EQ(window->focusWidget(), Text("txtKeep_0"));

  ChooseJoiner(1);  // "Or" once more
  EXPECT_EQ(window->focusWidget(), List("cmbCondition_1"));
  EXPECT_EQ(List("cmbAndOr_0")->currentText(), "Or");
}

TEST_F(MainWindowTest, ReadsTheConditionsFromTheControlsHiddenRowIncluded) {
  Open();
  // Index 3 must read back as DoNotEqual, and the operand keeps its blanks: it is not trimmed.
  List("cmbCondition_0")->setCurrentIndex(3);
  Text("txtKeep_0")->setText(" spaced ");
  // The hidden row is still read; index 1 gives DoNotContain.
  List("cmbCondition_1")->setCurrentIndex(1);  // still hidden
  Text("txtKeep_1")->setText("other");
  Find<QCheckBox>("chkCaseSensitive")->setChecked(true);

  filter::ConditionSet set = window->ReadConditionSet();
  EXPECT_EQ(set.rows[0].conditionOperator, filter::ConditionOperator::DoNotEqual);
  EXPECT_EQ(set.rows[0].operand, " spaced ");
  EXPECT_EQ(set.rows[1].conditionOperator, filter::ConditionOperator::DoNotContain);
  EXPECT_EQ(set.rows[1].operand, "other");
  // A joiner index of -1 reads as NotChosen.
  EXPECT_EQ(set.joiner, filter::Joiner::NotChosen);
  EXPECT_TRUE(set.caseSensitive);

  // For reading, an index set from code is enough; index 1 gives JoinOr.
  List("cmbAndOr_0")->setCurrentIndex(1);
  EXPECT_EQ(window->ReadConditionSet().joiner, filter::Joiner::JoinOr);
}

// ---- browsing for the input file ---------------------------------------------------------

struct PickCase {
  // Names each instance by the picked path in gtest's output.
  friend void PrintTo(const PickCase& c, std::ostream* out) { *out << c.picked; }
  std::string picked;
  std::string suggestion;
  std::string keys;
  QString selected;
};

class MainWindowPickTest : public MainWindowTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(MainWindowPickTest, FillsBothBoxesAndSelectsTheSuggestedEnding) {
  Open();
  // One scripted answer: the next file dialog returns this path, and a dialog with no answer left
  // counts as cancelled.
  desktop.fileDialogAnswers = {GetParam().picked};
  QTest::mouseClick(Find<QPushButton>("btnFileInput"), Qt::LeftButton);

  // The dialog opens in the root folder.
  EXPECT_EQ(desktop.fileDialogFolders, std::vector<std::string>{"/"});
  // All files first, as the dialog always showed; compressed logs among the others.
  ASSERT_EQ(desktop.fileDialogFilters.size(), 3u);
  EXPECT_EQ(desktop.fileDialogFilters[0].patterns, std::vector<std::string>{"*"});
  EXPECT_EQ(desktop.fileDialogFilters[1].name, "Compressed logs");
  EXPECT_EQ(Text("txtInputFile")->text().toStdString(), GetParam().picked);
  QLineEdit* output = Text("txtOutputFile");
  // The suggestion keeps the folder and swaps the ending. report.txt becomes report.new, and
  // README, which has no extension, becomes newfile; the dot in "/my.files" is not taken as one.
  EXPECT_EQ(output->text().toStdString(), GetParam().suggestion);
  // In the send-keys notation used here, + is Shift. End then Shift+Left 3 times selects "new",
  // and 7 times selects the 7 characters of "newfile".
  EXPECT_EQ(desktop.sentKeys, std::vector<std::string>{GetParam().keys});
  EXPECT_EQ(window->focusWidget(), output);
  EXPECT_EQ(output->selectedText(), GetParam().selected);
  // The caret and the selection both end at the end of the text, as the End-then-Shift+Left keys
  // leave them.
  EXPECT_EQ(output->cursorPosition(), output->text().size());
  EXPECT_EQ(output->selectionEnd(), output->text().size());
  // Typing replaces the selected ending, giving "/data/report.out" or "/my.files/out".
  QTest::keyClicks(output, "out");  // typing replaces the selected ending
  EXPECT_EQ(output->text().endsWith(".out") || output->text().endsWith("/out"), true);
}

INSTANTIATE_TEST_SUITE_P(Picks, MainWindowPickTest,
                         ::testing::Values(PickCase{"/data/report.txt", "/data/report.new",
                                                    "{end}+{left 3}", "new"},
                                           PickCase{"/my.files/README", "/my.files/newfile",
                                                    "{end}+{left 7}", "newfile"}));

TEST_F(MainWindowTest, CancellingTheDialogChangesNothingAlsoAfterAPick) {
  Open();
  desktop.fileDialogAnswers = {"/data/report.txt"};
  // The first call uses the one scripted answer; the slot is called directly, not by a click.
  window->btnFileInput_Click();
  Text("txtOutputFile")->setText("/data/mine.txt");
  window->btnFileInput_Click();  // cancelled: no answer scripted
  EXPECT_EQ(Text("txtInputFile")->text(), "/data/report.txt");
  EXPECT_EQ(Text("txtOutputFile")->text(), "/data/mine.txt");
  // Only the first pick sent keys, and the dialog still opened twice.
  EXPECT_EQ(desktop.sentKeys.size(), 1u);
  EXPECT_EQ(desktop.fileDialogFolders.size(), 2u);
}

// ---- files dropped from a file manager ---------------------------------------------------

struct DropCase {
  // Names each instance by its description in gtest's output.
  friend void PrintTo(const DropCase& c, std::ostream* out) { *out << c.what; }
  const char* what;
  const char* onto;  // the control under the drop
  QByteArray uriList;
  bool taken;
  QString input, output, selected;  // afterwards
};

class MainWindowDropTest : public MainWindowTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(MainWindowDropTest, ADroppedFileIsTakenAsTheDotsButtonTakesIt) {
  Open();
  // An earlier output name, so the refused cases can show that it is left alone.
  Text("txtOutputFile")->setText("/earlier/output.txt");
  // A real folder on disk is needed for the folder case; it is created in a temporary folder.
  const testing::TempFolder folder;
  std::filesystem::create_directory(folder.File("folder"));
  QByteArray uris = GetParam().uriList;
  // FOLDER in a case's list is replaced by the encoded file URL of that real folder.
  uris.replace("FOLDER",
               QUrl::fromLocalFile(QString::fromStdString(folder.File("folder"))).toEncoded());
  QMimeData data;
  data.setData("text/uri-list", uris);
  data.setText(QString::fromUtf8(uris));  // as file managers also offer it

  Qt::DropAction taken = Qt::IgnoreAction;
  // Both copy and move are offered, so the test can check which one the window picks.
  const bool accepted = Drop(data, GetParam().onto, Qt::CopyAction | Qt::MoveAction, taken);

  // The cases cover a single file, percent-escaped names and several files, where only the first
  // is taken. A file dropped on the output box sets only that box and selects nothing. A web
  // address and a folder are refused.
  EXPECT_EQ(accepted, GetParam().taken);
  if (accepted) {
    // A window that takes the drop must answer with copy, never move.
    EXPECT_EQ(taken, Qt::CopyAction) << "never a move: the file manager keeps its file";
  }
  EXPECT_EQ(Text("txtInputFile")->text(), GetParam().input);
  EXPECT_EQ(Text("txtOutputFile")->text(), GetParam().output);
  EXPECT_EQ(Text("txtOutputFile")->selectedText(), GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, MainWindowDropTest,
    ::testing::Values(
        DropCase{"a file onto the panel", "txtKeep_0", "file:///data/report.txt\r\n", true,
                 "/data/report.txt", "/data/report.new", "new"},
        DropCase{"a file onto the input box", "txtInputFile", "file:///data/README\r\n", true,
                 "/data/README", "/data/newfile", "newfile"},
        DropCase{"a name with blanks and an accent", "lblStatus",
                 "file:///my%20files/r%C3%A9sum%C3%A9.txt\r\n", true,
                 "/my files/r\u00e9sum\u00e9.txt", "/my files/r\u00e9sum\u00e9.new", "new"},
        DropCase{"several files: the first", "BtnOk",
                 "file:///data/first.log\r\nfile:///data/second.log\r\n", true, "/data/first.log",
                 "/data/first.new", "new"},
        DropCase{"a file onto the output box", "txtOutputFile", "file:///data/mine.out\r\n", true,
                 "", "/data/mine.out", ""},
        DropCase{"a web address", "txtKeep_0", "https://example.com/report.txt\r\n", false, "",
                 "/earlier/output.txt", ""},
        DropCase{"a folder", "txtInputFile", "FOLDER\r\n", false, "", "/earlier/output.txt", ""}));

TEST_F(MainWindowTest, TextDroppedOnTheWindowIsIgnored) {
  Open();
  // Text already in the box would show whether the box inserted the dropped text itself.
  Text("txtKeep_0")->setText("kept");
  QMimeData data;
  data.setText("/data/report.txt");
  for (const char* onto : {"txtInputFile", "txtKeep_0", "lblStatus"}) {
    Qt::DropAction taken = Qt::IgnoreAction;
    // Plain text with no uri-list is refused on every control, even when it looks like a path.
    EXPECT_FALSE(Drop(data, onto, Qt::CopyAction, taken)) << onto;
  }
  EXPECT_EQ(Text("txtInputFile")->text(), "");
  EXPECT_EQ(Text("txtKeep_0")->text(), "kept");
}

// ---- the Edit menu -----------------------------------------------------------------------

TEST_F(MainWindowTest, PastesOnlyIntoATextBox) {
  Open();
  struct Focus {
    const char* name;
    bool pastes;
  };
  for (const Focus& f :
       {Focus{"txtInputFile", true}, Focus{"txtOutputFile", true}, Focus{"txtKeep_0", true},
        Focus{"cmbCondition_0", false}, Focus{"cmbAndOr_0", false},
        Focus{"chkCaseSensitive", false}, Focus{"BtnOk", false}}) {
    // The clipboard is set again on each pass, because each paste acts on the box that has the
    // focus.
    QApplication::clipboard()->setText("pasted");
    Find<QWidget>(f.name)->setFocus();
    // Cleared so that each pass sees only the keys sent for its own widget.
    desktop.sentKeys.clear();
    Action("MenuEditPaste")->trigger();
    // Shift+Insert is sent only when a text box has the focus.
    EXPECT_EQ(desktop.sentKeys,
              f.pastes ? std::vector<std::string>{"+{insert}"} : std::vector<std::string>{})
        << f.name;
    if (f.pastes) {
      // Each box started empty, so after the paste it holds exactly the clipboard's text.
      EXPECT_EQ(qobject_cast<QLineEdit*>(Find<QWidget>(f.name))->text(), "pasted") << f.name;
    }
  }
  // The second row must be shown before txtKeep_1 can take the focus, so a joiner is chosen first.
  ChooseJoiner(0);
  Text("txtKeep_1")->setFocus();
  desktop.sentKeys.clear();
  Action("MenuEditPaste")->trigger();
  EXPECT_EQ(desktop.sentKeys, std::vector<std::string>{"+{insert}"});
}

TEST_F(MainWindowTest, CutCopiesTheSelectionAndDeletesIt) {
  Open();
  QLineEdit* box = Text("txtKeep_0");
  box->setText("abcdef");
  box->setFocus();
  // Selects 3 characters from index 1: "bcd".
  box->setSelection(1, 3);
  Action("MenuEditCut")->trigger();
  // Cut is Ctrl+C (^ is Ctrl) then Delete, leaving "aef".
  EXPECT_EQ(desktop.sentKeys, (std::vector<std::string>{"^c", "{del}"}));
  EXPECT_EQ(QApplication::clipboard()->text(), "bcd");
  EXPECT_EQ(box->text(), "aef");
}

// With nothing selected the clipboard keeps "kept", and Delete removes only the "b" after the
// caret at 1.
TEST_F(MainWindowTest, CutWithoutSelectionDeletesTheNextCharacterOnly) {
  Open();
  QApplication::clipboard()->setText("kept");
  QLineEdit* box = Text("txtKeep_0");
  box->setText("abc");
  box->setFocus();
  box->setCursorPosition(1);
  Action("MenuEditCut")->trigger();
  EXPECT_EQ(box->text(), "ac");
  EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

TEST_F(MainWindowTest, CopyLeavesTheText) {
  Open();
  QLineEdit* box = Text("txtInputFile");
  box->setText("/some/path");
  box->setFocus();
  box->selectAll();
  Action("MenuEditCopy")->trigger();
  EXPECT_EQ(desktop.sentKeys, std::vector<std::string>{"^c"});
  EXPECT_EQ(QApplication::clipboard()->text(), "/some/path");
  EXPECT_EQ(box->text(), "/some/path");
}

// Alt+E as a keyboard sends it: Alt goes down and comes up around the E.
void PressAltE(QWidget* focused) {
  // Alt goes down alone first, as on a real keyboard, before the E.
  QTest::keyPress(focused, Qt::Key_Alt, Qt::AltModifier);
  QTest::keyClick(focused, Qt::Key_E, Qt::AltModifier);
  // Alt+E may move the focus to the menu, so Alt is released where the focus is now, or on the
  // first widget if no widget has it.
  QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : focused;
  QTest::keyRelease(target, Qt::Key_Alt, Qt::NoModifier);
}

// The menu is shown and the window system has finished showing it, as it has by the time a
// person chooses from it.
bool MenuHasSettled(QMenu* menu) {
  // Waits up to 5 seconds to be visible and then for the window system to expose it; processEvents
  // then handles what is still queued. It returns false on a timeout.
  if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000) ||
      !QTest::qWaitForWindowExposed(menu))
    return false;
  QCoreApplication::processEvents();
  return true;
}

// The Edit menu opened with Alt+E or with the mouse acts on the text box and the selection
// that had the focus before it opened: "hello" selected with End, Shift+Home.
struct EditCase {
  // Names each instance by input method and item in gtest's output.
  friend void PrintTo(const EditCase& c, std::ostream* out) {
    *out << (c.byKeyboard ? "keyboard " : "mouse ") << c.item;
  }
  bool byKeyboard;
  const char* item;
  QString text;       // the box afterwards
  QString clipboard;  // afterwards; "before" at the start
};

class MainWindowEditMenuTest : public MainWindowTest,
                               public ::testing::WithParamInterface<EditCase> {
 protected:
  // Opens the Edit menu and chooses the item as a person does.
  void Choose(const char* item) {
    QMenuBar* bar = Find<QMenuBar>("MenuBar");
    QMenu* edit = Find<QMenu>("MenuEdit");
    QAction* action = Action(item);
    if (GetParam().byKeyboard) {
      PressAltE(QApplication::focusWidget());
      ASSERT_TRUE(MenuHasSettled(edit));
      const QString caption = action->text();
      // The access key is the letter after the ampersand, lower-cased: "&Copy" gives c, "Cu&t"
      // gives t and "&Paste" gives p.
      const QChar accessKey = caption.at(caption.indexOf('&') + 1).toLower();
      QTest::keyClick(edit, accessKey.toLatin1());
    } else {
      // The mouse clicks the centre of the Edit title on the bar, then the chosen item's centre.
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit->menuAction()).center());
      ASSERT_TRUE(MenuHasSettled(edit));
      QTest::mouseClick(edit, Qt::LeftButton, {}, edit->actionGeometry(action).center());
    }
    // The checks run only once the menu has closed again.
    ASSERT_TRUE(QTest::qWaitFor([edit] { return !edit->isVisible(); }, 5000));
  }
};

TEST_P(MainWindowEditMenuTest, ActsOnTheSelectionThatHadTheFocusBeforeTheMenu) {
  Open();
  QApplication::clipboard()->setText("before");
  QLineEdit* box = Text("txtInputFile");
  // The input box holds the focus when the window opens.
  ASSERT_EQ(QApplication::focusWidget(), box);
  QTest::keyClicks(box, "hello");
  QTest::keyClick(box, Qt::Key_End);
  // End then Shift+Home selects the whole of "hello".
  QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
  ASSERT_EQ(box->selectedText(), "hello");

  Choose(GetParam().item);

  // Cut leaves the box empty with "hello" on the clipboard, and Paste replaces "hello" with
  // "before".
  EXPECT_EQ(box->text(), GetParam().text);
  EXPECT_EQ(QApplication::clipboard()->text(), GetParam().clipboard);
  // The focus goes back to the box after the menu closes.
  EXPECT_EQ(QApplication::focusWidget(), box);
}

INSTANTIATE_TEST_SUITE_P(KeyboardAndMouse, MainWindowEditMenuTest,
                         ::testing::Values(EditCase{true, "MenuEditCopy", "hello", "hello"},
                                           EditCase{true, "MenuEditCut", "", "hello"},
                                           EditCase{true, "MenuEditPaste", "before", "before"},
                                           EditCase{false, "MenuEditCopy", "hello", "hello"},
                                           EditCase{false, "MenuEditCut", "", "hello"},
                                           EditCase{false, "MenuEditPaste", "before", "before"}));

// Alt+E takes the keyboard to the menu bar and Escape gives it back: the selection is still
// there, caret and all.
TEST_F(MainWindowTest, TheMenuBarLeavesTheSelectionAsItWas) {
  Open();
  QLineEdit* box = Text("txtKeep_0");
  box->setFocus();
  // After typing, the caret is at 6. Left moves it to 5, and two Shift+Left select 3 to 5, "de",
  // with the caret at 3.
  QTest::keyClicks(box, "abcdef");
  QTest::keyClick(box, Qt::Key_Left);
  QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(box, Qt::Key_Left, Qt::ShiftModifier);
  ASSERT_EQ(box->selectedText(), "de");
  QMenuBar* bar = Find<QMenuBar>("MenuBar");
  PressAltE(box);
  // Either result of Alt+E is accepted: the bar has the focus or a menu has popped up.
  ASSERT_TRUE(QTest::qWaitFor(
      [bar] { return bar->hasFocus() || QApplication::activePopupWidget(); }, 5000));
  // Escape closes the open menus one at a time, then leaves the bar if it still holds the focus.
  while (QApplication::activePopupWidget() != nullptr)
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  if (bar->hasFocus())
    QTest::keyClick(bar, Qt::Key_Escape);
  EXPECT_EQ(QApplication::focusWidget(), box);
  EXPECT_EQ(box->selectedText(), "de");
  EXPECT_EQ(box->cursorPosition(), 3);
}

// ---- activation, unloading, help and the hooks -------------------------------------------

TEST_F(MainWindowTest, PlaysTheOpeningTransitionOnlyOnFirstActivation) {
  Open();
  QEvent activate(QEvent::WindowActivate);
  // Open has already activated the window once, so after these two more activations the count must
  // still be 1.
  QApplication::sendEvent(window.get(), &activate);
  QApplication::sendEvent(window.get(), &activate);
  EXPECT_EQ(transitions, 1);
}

TEST_F(MainWindowTest, ClosingSavesThePlacementOnce) {
  Open();
  window->close();
  EXPECT_FALSE(window->isVisible());
  // A second close must not save the placement again.
  window->close();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(savedCaption, "Sievix (Line Sifting Utility)");
}

TEST_F(MainWindowTest, ExitUnloadsTheWindow) {
  Open();
  Action("MenuFileExit")->trigger();
  EXPECT_FALSE(window->isVisible());
  // Exit saves the placement once and does not ask the desktop to end the program at once.
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(desktop.endedAtOnce, 0);
}

TEST_F(MainWindowTest, HelpContentsOpensTopicOneAlsoOnF1) {
  Open();
  Action("MenuHelpContents")->trigger();
  // F1 pressed in a text box makes the same request as the menu item: topic 1 of the help file
  // given at startup.
  QTest::keyClick(Text("txtInputFile"), Qt::Key_F1);
  using Request = std::pair<std::string, int>;
  EXPECT_EQ(desktop.helpRequests,
            (std::vector<Request>{{"/opt/sievix/sievix.chm", 1}, {"/opt/sievix/sievix.chm", 1}}));
}

TEST_F(MainWindowTest, UpdateCheckAndAboutCallTheirHooks) {
  Open();
  Action("MenuCheckForUpdates")->trigger();
  Action("MenuHelpAbout")->trigger();
  EXPECT_EQ(updateChecks, 1);
  EXPECT_EQ(abouts, 1);
}

TEST_F(MainWindowTest, EmptyHooksDoNothing) {
  // Every hook is empty. The test passes when triggering these items and closing the window call
  // none of them and still work.
  hooks = {};
  Open();
  Action("MenuCheckForUpdates")->trigger();
  Action("MenuHelpAbout")->trigger();
  window->close();
  EXPECT_FALSE(window->isVisible());
}

// ---- a real run from the Ok button -------------------------------------------------------

class MainWindowRunTest : public MainWindowTest {
 protected:
  // Each run test gets its own temporary folder for its input and output files.
  testing::TempFolder folder;
};

TEST_F(MainWindowRunTest, OkRunsTheFilterReportsAndOpensTheOutput) {
  std::string text;
  // Every tenth of the 120 lines starts with "Keep", so 12 are kept and 108 removed.
  for (int i = 1; i <= 120; ++i)
    text += (i % 10 == 0 ? "Keep " : "drop ") + std::to_string(i) + "\r\n";
  testing::WriteFile(folder.File("in.txt"), text);
  Open();
  Text("txtInputFile")->setText(QString::fromStdString(folder.File("in.txt")));
  Text("txtOutputFile")->setText(QString::fromStdString(folder.File("out.txt")));
  // "keep" matches "Keep" because the case-sensitive box is left unchecked.
  Text("txtKeep_0")->setText("keep");
  // Answers Yes to the question in the completion message, so the output file is opened.
  desktop.messageAnswers = {MessageAnswer::Yes};

  QTest::mouseClick(Find<QPushButton>("BtnOk"), Qt::LeftButton);

  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].title, "Process Complete");
  EXPECT_EQ(desktop.messages[0].text,
            "Lines Kept: 12\rLines Removed: 108\r\rView/Edit Output File Now?");
  EXPECT_EQ(desktop.openedDocuments, std::vector<std::string>{folder.File("out.txt")});
  // The first 16 characters are "Keep 10", CR LF and "Keep 20" (7 + 2 + 7).
  EXPECT_EQ(testing::ReadFile(folder.File("out.txt")).substr(0, 16), "Keep 10\r\nKeep 20");
  // The label ends at 100 although 120 lines are read.
  EXPECT_EQ(Find<QLabel>("lblStatus")->text(), "Examining Line: 100");
  // The pointer is busy during the run and set back to default afterwards.
  EXPECT_EQ(desktop.pointers,
            (std::vector<platform::Pointer>{platform::Pointer::Busy, platform::Pointer::Default}));
}

TEST_F(MainWindowRunTest, ACheckMovesTheFocus) {
  Open();
  Text("txtKeep_0")->setText("x");
  Text("txtInputFile")->setFocus();
  // Alt+O presses Ok through its access key while the output box is still empty.
  QTest::keyClick(Text("txtInputFile"), Qt::Key_O, Qt::AltModifier);  // the access key of Ok
  // A button's access key clicks it a moment later, as a visible press.
  EXPECT_TRUE(QTest::qWaitFor([this] { return !desktop.messages.empty(); }, 5000));
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].title, "Output File Not Set");
  // The check message names the missing output file and puts the focus on its box.
  EXPECT_EQ(window->focusWidget(), Text("txtOutputFile"));
}

TEST_F(MainWindowRunTest, ClosingDuringARunStopsItThenCloses) {
  std::string text;
  // 20000 lines make the run long enough to ask the desktop to process pending events.
  for (int i = 0; i < 20000; ++i)
    text += "line\r\n";
  testing::WriteFile(folder.File("in.txt"), text);
  Open();
  Text("txtInputFile")->setText(QString::fromStdString(folder.File("in.txt")));
  Text("txtOutputFile")->setText(QString::fromStdString(folder.File("out.txt")));
  Text("txtKeep_0")->setText("line");
  bool visibleAfterCloseAsked = false;
  // Asks for the close on the first pending-events call only; once IsClosing is true, later calls
  // do nothing. It also records whether the window was still shown right after asking.
  desktop.onProcessPendingEvents = [&] {
    if (!window->IsClosing()) {
      window->close();
      visibleAfterCloseAsked = window->isVisible();
    }
  };

  // Called directly, so it returns only after the run has stopped.
  window->BtnOK_Click();

  EXPECT_TRUE(visibleAfterCloseAsked);  // the close waited for the files
  EXPECT_FALSE(window->isVisible());
  // The stopped run shows no completion message, saves the placement once and leaves a shorter
  // output than its input.
  EXPECT_TRUE(desktop.messages.empty());
  EXPECT_EQ(saves, 1);
  EXPECT_LT(testing::ReadFile(folder.File("out.txt")).size(), text.size());
}

}  // namespace
}  // namespace sievix::ui

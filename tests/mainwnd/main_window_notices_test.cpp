// What the main window tells the user besides the keyboard's work, and the
// texts it shows: files set aside, a damaged language file, help that
// cannot be opened, the profile caption.
#include <QKeyEvent>
#include <QMenu>

#include <fstream>

#include "i18n/texts.h"
#include "lighting/user_colour_files.h"
#include "mainwnd/main_window_fixture.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "skin/tray_icon.h"

namespace keyloom::mainwnd::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::u16string& text, const std::string& part) {
  return text.find(text::FromUtf8(part)) != std::u16string::npos;
}

TEST_F(MainWindowTest, ProfileCaptionAndMenuShowTheActiveSlotsOwnLabel) {
  ASSERT_TRUE(model->SwitchSlotOnKeyboard(1));
  Connect();
  EXPECT_EQ(Control(control::kProfiles).text(), QStringLiteral("Profile 2"));
  window->ShowProfileMenu(QPoint(0, 0));
  ASSERT_NE(window->LastMenu(), nullptr);
  QStringList labels;
  for (QAction* action : window->LastMenu()->actions())
    if (!action->isSeparator()) labels << action->text();
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Default profile"), QStringLiteral("Profile 1"),
                                 QStringLiteral("Profile 2"), QStringLiteral("Profile 3")}));
  window->LastMenu()->close();
  Click(control::kSlot3);
  ASSERT_TRUE(PumpUntil([this] { return Control(control::kProfiles).text() == QStringLiteral("Profile 3"); }));
}

TEST_F(MainWindowTest, F1OpensHelpAndAHelpThatCannotOpenIsTold) {
  Connect();
  for (bool opens : {true, false}) {
    SCOPED_TRACE(opens);
    std::vector<shell::OpenRequest> seen;
    shell::ScopedRecorder recorder([&](const shell::OpenRequest& r) {
      seen.push_back(r);
      return opens;
    });
    asked.clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &press);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].file, fs::path("index.html"));
    if (opens) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_TRUE(Contains(asked[0], (app::Paths().HelpDir / "index.html").string())) << text::ToUtf8(asked[0]);
    }
  }
}

TEST_F(MainWindowTest, ADamagedColourFileSetAsideIsToldNamingTheCopyKept) {
  const fs::path file = lighting::UserColourFile(session.lighting.paths, 0);
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string("\x00\x01garbage\xff", 11);
  Connect();
  ASSERT_TRUE(PumpUntil([this] { return !asked.empty(); }, 5000));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(Contains(asked[0], file.string())) << text::ToUtf8(asked[0]);
  EXPECT_TRUE(Contains(asked[0], file.string() + ".damaged")) << text::ToUtf8(asked[0]);
  EXPECT_TRUE(fs::exists(file.string() + ".damaged"));
  // Told once: the next read finds the file whole.
  window->ProfileRefresh();
  ASSERT_TRUE(PumpUntil([this] { return !window->Busy(); }));
  Pump(50);
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(MainWindowTest, LinkButtonsWithoutAnAddressInTheSkinAreHidden) {
  // The shipped skin names no addresses: no button opens a placeholder.
  std::vector<shell::OpenRequest> seen;
  shell::ScopedRecorder recorder([&](const shell::OpenRequest& r) {
    seen.push_back(r);
    return true;
  });
  Connect();
  for (int id : {control::kWeb, control::kFacebook, control::kTwitter}) {
    EXPECT_TRUE(Control(id).isHidden()) << id;
    window->OnCommand(id);
  }
  // The name plate stays, as a picture that takes no click.
  EXPECT_FALSE(Control(control::kLink).isHidden());
  EXPECT_TRUE(Control(control::kLink).testAttribute(Qt::WA_TransparentForMouseEvents));
  window->OnCommand(control::kLink);
  EXPECT_TRUE(seen.empty());
  // The buttons that stay have their tooltips.
  for (int id : {control::kHelp, control::kMenu, control::kMinimise, control::kClose, control::kFlipLeft,
                 control::kFlipRight})
    EXPECT_FALSE(Control(id).TooltipText().isEmpty()) << id;
}

TEST_F(MainWindowTest, TheApplicationIconIsTheKeyboardInColour) {
  const fs::path icons = fs::path(KEYLOOM_BUILD_DIR) / "Icons";
  const QImage shown = QApplication::windowIcon().pixmap(32, 32).toImage();
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown, skin::CTrayIcon::LoadStateIcon(icons, skin::CTrayIcon::kIconConnected).pixmap(32, 32).toImage());
  EXPECT_NE(shown, skin::CTrayIcon::LoadStateIcon(icons, skin::CTrayIcon::kIconDisconnected).pixmap(32, 32).toImage());
}

// The window built over files damaged before it starts.
class DamagedFilesTest : public MainWindowTest {
 protected:
  void SetUp() override {}
  void Start() {
    MainWindowTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    Pump(50);
  }
};

TEST_F(DamagedFilesTest, ADamagedSettingsStoreSetAsideIsTold) {
  const fs::path store = home_.path() / "config" / "keyloom" / "registry.reg";
  fs::create_directories(store.parent_path());
  std::ofstream(store, std::ios::binary) << "garbage outside every key\n\x01\x02";
  Start();
  ASSERT_TRUE(PumpUntil([this] { return !asked.empty(); }, 5000));
  EXPECT_TRUE(Contains(asked[0], store.string())) << text::ToUtf8(asked[0]);
  EXPECT_TRUE(Contains(asked[0], ".damaged")) << text::ToUtf8(asked[0]);
}

TEST_F(DamagedFilesTest, ADamagedLanguageFileFallsBackToEnglishAndIsNamed) {
  // Simplified Chinese chosen, its file cut short.
  keyloom::testing::TempDir languages;
  for (const char* name : {"Lang0409.ini", "Lang0404.ini"})
    fs::copy_file(fs::path(KEYLOOM_BUILD_DIR) / name, languages.path() / name);
  std::ofstream(languages.path() / "Lang0804.ini", std::ios::binary) << std::string("\xff\xfe[\0T\0", 6);
  i18n::SetLanguageFileDir(languages.path());  // the fixture puts its own back
  ini::ClearCache();
  auto key = registry::Key::Create(u"Software\\Tarn-60 Gaming Keyboard");
  ASSERT_TRUE(key && key->SetDword(u"dwLanguageId", 0x0804));
  Start();
  ASSERT_TRUE(PumpUntil([this] { return !asked.empty(); }, 5000));
  EXPECT_TRUE(Contains(asked[0], (languages.path() / "Lang0804.ini").string())) << text::ToUtf8(asked[0]);
  EXPECT_EQ(Control(control::kApply).text(), QStringLiteral("Apply"));
}

TEST_F(DamagedFilesTest, ADataFolderThatCannotBeWrittenIsToldOnceNamingIt) {
  // The data folder's parent is a file: nothing can be made there, whoever
  // runs the test.
  std::ofstream(home_.path() / "data") << "not a folder";
  Start();
  Connect();
  ASSERT_TRUE(PumpUntil([this] { return !asked.empty(); }, 5000));
  const std::string folder = app::Paths().UserDataDir.string();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(Contains(asked[0], folder)) << text::ToUtf8(asked[0]);
  const std::size_t told = asked.size();
  window->ProfileRefresh();
  ASSERT_TRUE(PumpUntil([this] { return !window->Busy(); }));
  Pump(50);
  EXPECT_EQ(asked.size(), told) << "said once";
}

}  // namespace
}  // namespace keyloom::mainwnd::testing

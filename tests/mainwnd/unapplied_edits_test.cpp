// The main window's unapplied edits: a failed Apply says what was not
// written and keeps them; unplugging keeps them until the same keyboard is
// back and the user chooses; another program's change asks which to keep;
// Cancel drops them after a question and shows what the keyboard holds.
#include <thread>

#include "app/single_instance.h"
#include "keys/key_assignment.h"
#include "mainwnd/main_window_fixture.h"
#include "profiles/connection_handler.h"
#include "profiles/editing_lock.h"
#include "profiles/keyboard_profile.h"
#include "profiles/profile_file.h"
#include "platform/text.h"

namespace keyloom::mainwnd::testing {
namespace {

constexpr keys::KeyCode kA = 0x1E, kB = 0x30, kC = 0x2E, kN = 0x31, kZ = 0x2C;
constexpr std::uint16_t kPositionOfA = 19;

keys::KeyAssignment Sends(keys::KeyCode key, keys::KeyCode target) {
  return keys::MakeAssignment(keys::KeyCodeToSlot(key), keys::KeyKind::SingleKey, target);
}

class UnappliedEdits : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    Connect();
  }
  // The user remaps `key` in the shown slot and presses OK in the key
  // dialog, without Apply.
  void Remap(keys::KeyCode key, keys::KeyCode target) {
    {
      profiles::EditingLock lock(session);
      session.stores.EditingStore.block.tables[0][keys::KeyCodeToSlot(key)] = Sends(key, target);
    }
    window->SetUnappliedChanges(true);
  }
  keys::KeyAssignment InWindow(keys::KeyCode key) {
    profiles::EditingLock lock(session);
    return session.stores.EditingStore.block.tables[0][keys::KeyCodeToSlot(key)];
  }
  // What the keyboard holds for `key` in slot 0 (read into a file of the
  // test's own while the window is idle).
  keys::KeyAssignment OnKeyboard(keys::KeyCode key) {
    EXPECT_FALSE(window->Busy());
    EXPECT_EQ(profiles::ReadProfileFromKeyboard(session, home_.path() / "read.kyl"), 1);
    profiles::LoadedProfile read;
    EXPECT_TRUE(profiles::ReadProfileFile(home_.path() / "read.kyl", read));
    return read.block.tables[0][keys::KeyCodeToSlot(key)];
  }
  void Reopen() {
    model->ClearFaults();
    model->SetPlugged(true);
    keyboard->Plug();
    session.link.CommandDevice().Close();
    ASSERT_TRUE(session.link.CommandDevice().Open("inproc:1", true, true, true, false));
  }
  void ConnectionChange(int connected) {
    std::thread([&] { profiles::HandleConnectionChange(session, connected); }).join();
  }
};

TEST_F(UnappliedEdits, AFailedApplySaysWhatWasNotWrittenAndKeepsTheEdits) {
  struct Case {
    const char* name;
    emulator::FaultKind fault;
    std::uint32_t count;
  };
  const Case cases[] = {
      {"refused", emulator::FaultKind::kRefuse, 200},
      {"garbage", emulator::FaultKind::kGarbage, 200},
      {"unplugged midway", emulator::FaultKind::kDisconnectAfter, 2},
  };
  const auto layers = model->Snapshot().layers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Remap(kB, kN);
    asked.clear();
    model->ArmFault(c.fault, c.count);
    Click(control::kApply);
    Reopen();
    ASSERT_EQ(asked.size(), 1u);
    const bool names_parts = asked[0].starts_with(u"Not written to the keyboard: ");
    EXPECT_TRUE(names_parts || asked[0].starts_with(u"Nothing could be written")) << text::ToUtf8(asked[0]);
    EXPECT_NE(asked[0].find(u"press Apply again"), std::u16string::npos);
    EXPECT_TRUE(window->HasUnappliedChanges());
    EXPECT_TRUE(Control(control::kApply).isEnabled()) << "Apply stays for a retry";
    EXPECT_EQ(InWindow(kB), Sends(kB, kN)) << "the edit is kept";
    if (c.fault == emulator::FaultKind::kRefuse) {
      EXPECT_EQ(model->Snapshot().layers, layers);
    }
  }
  asked.clear();
  Click(control::kApply);
  EXPECT_TRUE(asked.empty()) << "a write the keyboard takes says nothing";
  EXPECT_FALSE(Control(control::kApply).isEnabled());
  EXPECT_EQ(OnKeyboard(kB), Sends(kB, kN));
}

TEST_F(UnappliedEdits, UnpluggedAndBackTheEditIsOfferedAndApplied) {
  for (const host::Answer answer : {host::Answer::Yes, host::Answer::No}) {
    SCOPED_TRACE(answer == host::Answer::Yes ? "Yes" : "No");
    const keys::KeyCode target = answer == host::Answer::Yes ? kN : kC;
    Remap(kB, target);
    keyboard->Unplug();
    ConnectionChange(0);
    ASSERT_TRUE(PumpUntil([&] { return !window->isVisible(); }));
    EXPECT_TRUE(window->HasUnappliedChanges()) << "kept while the keyboard is away";
    Reopen();
    asked.clear();
    answers = {answer};
    ConnectionChange(1);
    ASSERT_TRUE(PumpUntil([&] { return !asked.empty() && !window->Busy(); }, 20000));
    Pump(50);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0],
              u"The keyboard is back. Changes made before it was unplugged have not been applied yet. Apply them "
              u"now? Choose No to discard them.");
    EXPECT_FALSE(window->HasUnappliedChanges());
    EXPECT_FALSE(Control(control::kApply).isEnabled());
    if (answer == host::Answer::Yes) {
      EXPECT_EQ(OnKeyboard(kB), Sends(kB, kN));
      EXPECT_EQ(InWindow(kB), Sends(kB, kN));
    } else {
      EXPECT_EQ(OnKeyboard(kB), Sends(kB, kN)) << "the keyboard keeps what it had";
      EXPECT_EQ(InWindow(kB), Sends(kB, kN)) << "the window shows the keyboard";
    }
  }
}

TEST_F(UnappliedEdits, AnotherProgramsChangeAsksWhichToKeep) {
  for (const host::Answer answer : {host::Answer::No, host::Answer::Yes}) {
    SCOPED_TRACE(answer == host::Answer::Yes ? "Yes" : "No");
    Remap(kB, kZ);
    // keyloomctl: A sends C.
    const std::uint8_t c_key[3] = {0x02, 0x02, 0x06};
    ASSERT_TRUE(model->HandleRequest(emulator::MakeRequest(emulator::kCmdWriteKeyLayer, 3, 3 * kPositionOfA, c_key)));
    asked.clear();
    answers = {answer};
    EXPECT_EQ(window->OnPrivateMessage(app::kKeyboardChangedMessage, app::kKeyboardChangedTag, 1234), 1);
    ASSERT_TRUE(PumpUntil([&] { return !asked.empty() && !window->Busy(); }, 20000));
    Pump(50);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(u"Another program changed the keyboard"), std::u16string::npos);
    EXPECT_EQ(OnKeyboard(kA), Sends(kA, kC)) << "the other program's change stays";
    EXPECT_EQ(InWindow(kA), Sends(kA, kC));
    const keys::KeyAssignment b = answer == host::Answer::Yes ? Sends(kB, kZ) : keys::KeyAssignment{};
    EXPECT_EQ(OnKeyboard(kB).kind, b.kind);
    EXPECT_EQ(InWindow(kB).kind, b.kind);
    EXPECT_FALSE(window->HasUnappliedChanges());
    // Back to the start for the next answer.
    Remap(kB, 0);
    {
      profiles::EditingLock lock(session);
      session.stores.EditingStore.block.tables[0][keys::KeyCodeToSlot(kB)] = {};
    }
    Click(control::kApply);
  }
}

TEST_F(UnappliedEdits, CancelAsksBeforeDroppingTheEditsAndShowsTheKeyboard) {
  const keys::KeyAssignment held = InWindow(kB);
  Click(control::kCancel);
  EXPECT_TRUE(asked.empty()) << "nothing to drop: nothing to ask";

  Remap(kB, kN);
  answers = {host::Answer::No};
  Click(control::kCancel);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], u"Discard the changes that have not been applied and show what the keyboard holds?");
  EXPECT_TRUE(window->HasUnappliedChanges());
  EXPECT_EQ(InWindow(kB), Sends(kB, kN));

  asked.clear();
  answers = {host::Answer::Yes};
  Click(control::kCancel);
  ASSERT_TRUE(PumpUntil([&] { return !window->Busy(); }));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_FALSE(window->HasUnappliedChanges());
  EXPECT_FALSE(Control(control::kApply).isEnabled());
  EXPECT_EQ(InWindow(kB), held);
  EXPECT_EQ(OnKeyboard(kB), held);
}

}  // namespace
}  // namespace keyloom::mainwnd::testing

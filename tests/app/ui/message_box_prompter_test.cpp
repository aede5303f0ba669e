// The core's questions as message boxes: shown on the user-interface thread
// whoever asks, the question's default button as the box's, and no thread
// left waiting once the program closes.
#include "app/ui/message_box_prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>
#include <thread>

#include "qt_test_app.h"

namespace keyloom::app {
namespace {

using testing::App;
using testing::PumpUntil;

host::MessageBoxRequest Question(host::Buttons buttons, host::Answer default_button) {
  host::MessageBoxRequest r;
  r.text = u"Apply the changes?";
  r.buttons = buttons;
  r.default_button = default_button;
  return r;
}

TEST(MessageBoxPrompter, QuestionFromAnotherThreadIsShownOnTheUiThread) {
  App();
  MessageBoxPrompter prompter;
  std::atomic<bool> on_ui_thread{false};
  prompter.SetShower([&](QWidget*, const host::MessageBoxRequest& r) {
    on_ui_thread = QThread::currentThread() == qApp->thread();
    EXPECT_EQ(r.text, u"Apply the changes?");
    return host::Answer::Yes;
  });
  auto answer = std::async(std::launch::async, [&] { return prompter.Ask(Question(host::Buttons::YesNo, host::Answer::No)); });
  ASSERT_TRUE(PumpUntil([&] { return answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(answer.get(), host::Answer::Yes);
  EXPECT_TRUE(on_ui_thread.load());
}

TEST(MessageBoxPrompter, ClosingAnswersWaitingAndLaterQuestionsWithTheirDefault) {
  App();
  MessageBoxPrompter prompter;
  int shown = 0;
  prompter.SetShower([&](QWidget*, const host::MessageBoxRequest&) {
    ++shown;
    return host::Answer::Yes;
  });
  // The question waits for a UI thread that does not come round (the
  // program is closing); Close lets it go with the default.
  auto answer = std::async(std::launch::async, [&] { return prompter.Ask(Question(host::Buttons::YesNo, host::Answer::No)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  prompter.Close();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(answer.get(), host::Answer::No);
  EXPECT_EQ(prompter.Ask(Question(host::Buttons::OkCancel, host::Answer::Cancel)), host::Answer::Cancel);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(shown, 0) << "a box came up after the program closed";
}

TEST(MessageBoxPrompter, TheBoxHasTheQuestionsDefaultButton) {
  App();
  struct Case {
    host::Buttons buttons;
    host::Answer default_button;
    QMessageBox::StandardButton expected_default;
    QMessageBox::StandardButton escape;
    host::Answer escape_answer;
  };
  const Case cases[] = {
      {host::Buttons::YesNo, host::Answer::No, QMessageBox::No, QMessageBox::No, host::Answer::No},
      {host::Buttons::YesNo, host::Answer::Yes, QMessageBox::Yes, QMessageBox::No, host::Answer::No},
      {host::Buttons::OkCancel, host::Answer::Cancel, QMessageBox::Cancel, QMessageBox::Cancel, host::Answer::Cancel},
      {host::Buttons::Ok, host::Answer::Ok, QMessageBox::Ok, QMessageBox::Ok, host::Answer::Ok},
  };
  for (const Case& c : cases) {
    QMessageBox::StandardButton seen_default = QMessageBox::NoButton;
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      seen_default = box->standardButton(box->defaultButton());
      box->button(c.escape)->click();
    });
    QString title;
    QTimer::singleShot(40, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) title = box->windowTitle();
    });
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Keyboard settings"));
    const host::Answer answer = MessageBoxPrompter::ShowBox(nullptr, Question(c.buttons, c.default_button));
    EXPECT_EQ(title, QStringLiteral("Keyboard settings")) << "an untitled box carries the program's caption";
    EXPECT_EQ(seen_default, c.expected_default);
    EXPECT_EQ(answer, c.escape_answer);
  }
}

TEST(MessageBoxPrompter, ClosingAnswersTheBoxesOpenNowWithTheirDefault) {
  // A quit request handled inside a box's own event loop: the box must end,
  // or the program waits for someone to click it.
  App();
  for (host::Answer default_answer : {host::Answer::No, host::Answer::Yes}) {
    MessageBoxPrompter prompter;
    host::Answer inner = host::Answer::Ok;
    bool inner_asked = false;
    QTimer::singleShot(50, [&] {
      // A second box over the first, then the program closes.
      QTimer::singleShot(50, [&] { prompter.Close(); });
      inner = prompter.Ask(Question(host::Buttons::OkCancel, host::Answer::Cancel));
      inner_asked = true;
    });
    const host::Answer outer = prompter.Ask(Question(host::Buttons::YesNo, default_answer));
    EXPECT_TRUE(inner_asked);
    EXPECT_EQ(inner, host::Answer::Cancel);
    EXPECT_EQ(outer, default_answer);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

}  // namespace
}  // namespace keyloom::app

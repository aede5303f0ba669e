#include "app/request_relay.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/single_instance.h"

namespace keyloom::app {
namespace {

struct RecordingWindow : host::MainWindow {
  std::vector<std::uint32_t> posted;
  void PostMessage(std::uint32_t m, std::uint32_t, std::int64_t) override { posted.push_back(m); }
  std::int64_t SendMessage(std::uint32_t m, std::uint32_t, std::int64_t) override { return m; }
  void SetTimer(unsigned, unsigned) override {}
  void KillTimer(unsigned) override {}
};

TEST(RequestRelay, EarlyRequestsWaitForTheWindowThenArriveInOrder) {
  RequestRelay relay;
  EXPECT_EQ(relay.Handle(kShowRequest), 1);
  EXPECT_EQ(relay.Handle(kQuitRequest), 1);
  EXPECT_EQ(relay.Waiting(), 2u);
  RecordingWindow window;
  relay.Attach(window);
  EXPECT_EQ(window.posted, (std::vector<std::uint32_t>{kShowMessage, kQuitMessage}));
  EXPECT_EQ(relay.Waiting(), 0u);
  // Attached: straight through.
  relay.Handle(kShowRequest);
  EXPECT_EQ(window.posted.size(), 3u);
}

TEST(RequestRelay, WaitingIsBoundedAndEndsWithTheWindow) {
  RequestRelay relay;
  for (int i = 0; i < 100; ++i) relay.Handle(kShowRequest);
  EXPECT_EQ(relay.Waiting(), RequestRelay::kMaxWaiting);
  RecordingWindow window;
  relay.Attach(window);
  EXPECT_EQ(window.posted.size(), RequestRelay::kMaxWaiting);
  relay.Detach();
  EXPECT_EQ(relay.Handle(kQuitRequest), 1);  // still answered
  EXPECT_EQ(relay.Waiting(), 0u);
  EXPECT_EQ(window.posted.size(), RequestRelay::kMaxWaiting);
  // A window gone stays gone.
  relay.Attach(window);
  relay.Handle(kQuitRequest);
  EXPECT_EQ(window.posted.size(), RequestRelay::kMaxWaiting);
}

TEST(RequestRelay, RequestsFromTheListenerThreadDuringAttachAreNeitherLostNorReordered) {
  RequestRelay relay;
  RecordingWindow window;
  std::thread listener([&] {
    for (int i = 0; i < 200; ++i) relay.Handle(instance::Request{std::uint32_t(i), 0, 0});
  });
  relay.Attach(window);
  listener.join();
  // Only what came early beyond the bound is dropped; the order is the
  // sending order.
  EXPECT_GE(window.posted.size(), RequestRelay::kMaxWaiting);
  for (std::size_t i = 1; i < window.posted.size(); ++i) EXPECT_LT(window.posted[i - 1], window.posted[i]);
}

}  // namespace
}  // namespace keyloom::app

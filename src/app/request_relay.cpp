#include "app/request_relay.h"

namespace keyloom::app {

std::int64_t RequestRelay::Handle(const instance::Request& request) {
  std::lock_guard lock(mutex_);
  if (window_) {
    window_->PostMessage(request.message, request.wparam, request.lparam);
  } else if (!detached_ && waiting_.size() < kMaxWaiting) {
    waiting_.push_back(request);
  }
  return 1;
}

void RequestRelay::Attach(host::MainWindow& window) {
  std::lock_guard lock(mutex_);
  if (detached_) return;
  window_ = &window;
  // Posted under the lock, so a request arriving meanwhile comes after them.
  for (const instance::Request& request : waiting_) window.PostMessage(request.message, request.wparam, request.lparam);
  waiting_.clear();
}

void RequestRelay::Detach() {
  std::lock_guard lock(mutex_);
  window_ = nullptr;
  detached_ = true;
  waiting_.clear();
}

std::size_t RequestRelay::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

}  // namespace keyloom::app

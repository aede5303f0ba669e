#pragma once
// Carries the requests other starts send (show, quit, keyboard changed) to
// the main window. The instance socket serves requests from the moment
// start-up takes the lock, well before the main window exists: a request
// that comes before the window is attached waits here and is delivered, in
// order, when it is attached. Once the window has gone, requests are
// answered and dropped.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/host.h"
#include "platform/instance.h"

namespace keyloom::app {

class RequestRelay {
 public:
  // At most this many early requests wait; later ones are dropped.
  static constexpr std::size_t kMaxWaiting = 16;

  // The instance handler: delivers or keeps `request`; answers 1.
  std::int64_t Handle(const instance::Request& request);
  // Delivers what waits to `window`, then every later request at once.
  void Attach(host::MainWindow& window);
  // The window is going: later requests are dropped.
  void Detach();
  std::size_t Waiting() const;

 private:
  mutable std::mutex mutex_;
  host::MainWindow* window_ = nullptr;
  bool detached_ = false;
  std::vector<instance::Request> waiting_;
};

}  // namespace keyloom::app

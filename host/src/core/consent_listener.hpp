// ConsentListener: how a host feature (the cloud drive's connection) waits for the redirect
// that ends a consent in the system browser, through the account feature's loopback listener,
// without knowing that feature, which connects it at install. The redirect's query (it carries
// the authorization code) goes to the caller's delivery only, never to a page.
//
// Until it is connected every listen() fails "host.unavailable". One instance per process, a
// managed state; any thread. Deliveries run on the listener's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vorn::host {

class ConsentListener {
 public:
  using Delivery = std::function<void(const std::string& query)>;
  // Starts a listener for the state token (stopping the one before) and answers its port;
  // throws when the token is refused or the listener cannot start.
  using Listen = std::function<std::uint16_t(const std::string& stateToken, Delivery deliver)>;

  void connect(Listen listen) {
    std::lock_guard g(lock_);
    listen_ = std::make_shared<const Listen>(std::move(listen));
  }

  std::uint16_t listen(const std::string& stateToken, Delivery deliver) const {
    std::shared_ptr<const Listen> l;
    {
      std::lock_guard g(lock_);
      l = listen_;
    }
    if (!l) throw std::runtime_error("host.unavailable");
    return (*l)(stateToken, std::move(deliver));
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const Listen> listen_;
};

}  // namespace vorn::host

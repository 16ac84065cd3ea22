// The account feature's managed state: the addresses of the hosted service, the API client
// with its network probe and daily-limit window, the session, and the pages' view of it (the
// event "account-changed" with the snapshot, sent to the main window whenever it changes).
//
// Made once by install() on the main thread; any thread afterwards. Its members are
// thread-safe themselves.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/api_client.hpp"
#include "account/session.hpp"

namespace vorn::host::account {

// Where the hosted service lives. Releases: the build's settings; test builds may name
// stand-ins in the environment (VORN_TEST_API_ORIGIN, VORN_TEST_AUTH_URL,
// VORN_TEST_PROBE_URL, VORN_TEST_PICTURE_ORIGIN).
struct AccountAddresses {
  std::string apiOrigin;
  std::string authUrl;
  std::string probeUrl;
  std::string googleClientId;
  // Account pictures are fetched only from https addresses under these hosts (test builds:
  // from the stand-in's origin).
  std::string pictureOrigin;
};
AccountAddresses accountAddresses();

// Whether an account picture may be fetched from this address.
bool pictureAllowed(const std::string& url, const AccountAddresses& addresses);
// The picture at the address as a data: address, or none (not allowed, no answer, larger than
// 1 MiB, not a JPEG, PNG or WebP).
std::optional<std::string> fetchPicture(const std::string& url, const AccountAddresses& addresses);

struct AccountService {
  // online: told of every change of the link (none in tests).
  AccountService(AccountAddresses addresses, SessionDeps deps, OnlineAccount* online = nullptr);
  // Cancels a sign-in still waiting and waits for its thread.
  ~AccountService();

  AccountAddresses addresses;
  NetworkProbe probe;
  DailyLimitWindow limits;
  ApiClient api;
  std::unique_ptr<AccountSession> session;

  // Runs a sign-in on a thread of its own (it may wait minutes for the browser).
  void runSignIn(std::function<void()> job);

  // Tells the pages; set once the server exists.
  void setPublisher(std::function<void(const nlohmann::json& snapshot)> publish);
  void publish();

 private:
  std::mutex lock_;
  std::function<void(const nlohmann::json&)> publish_;
  std::mutex signInLock_;
  std::vector<std::thread> signIns_;  // joined at the end of the run
};

}  // namespace vorn::host::account

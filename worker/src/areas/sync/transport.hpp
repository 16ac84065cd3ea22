// How a sync run reaches the hosted shop: register this PC, push changes, pull the shop's
// changes, and read its record counts. The worker never touches the network itself; the
// one real transport goes through the host's paths (transport.register, transport.push,
// transport.pull, counts), and a test hands the controller a transport of its own.
// Used on the data worker thread only; a failure is thrown as the DomainError of the host's
// error record (its code: "server_busy", "daily_limit", "offline"...).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/operation_context.hpp"

namespace vorn::areas::sync {

struct Registration {
  std::string shopId;
  std::string series;
  std::int64_t head = 0;
};

struct PushAnswer {
  std::int64_t accepted = 0;
  std::int64_t seq = 0;
};

struct PulledRow {
  std::string tbl;
  std::string id;
  nlohmann::json data = nlohmann::json::object();
  bool deleted = false;
  std::int64_t seq = 0;
};

struct PullAnswer {
  std::vector<PulledRow> rows;
  std::int64_t next = 0;
  bool more = false;
};

class Transport {
 public:
  virtual ~Transport() = default;
  virtual boost::asio::awaitable<Registration> registerPc(data::OperationContext& ctx) = 0;
  // `changes`: [{tbl, id, cols, at}] or [{tbl, id, deleted: true, at}].
  virtual boost::asio::awaitable<PushAnswer> push(data::OperationContext& ctx, nlohmann::json changes) = 0;
  virtual boost::asio::awaitable<PullAnswer> pull(data::OperationContext& ctx, std::int64_t since,
                                                  std::optional<std::int64_t> limit) = 0;
  // {counts: {name: n}, head}.
  virtual boost::asio::awaitable<nlohmann::json> counts(data::OperationContext& ctx) = 0;
};

// The transport through the host's paths. Answers of another shape fail with "bad_answer".
std::shared_ptr<Transport> hostTransport();

// Reading the answers, shared with the stand-ins so that both hold the same rules.
Registration readRegistration(const nlohmann::json& answer);
PushAnswer readPushAnswer(const nlohmann::json& answer);
PullAnswer readPullAnswer(const nlohmann::json& answer);

}  // namespace vorn::areas::sync

// OperationContext: what every operation and area hook receives. One object for the life
// of a Worker, created when the first database is attached; it always refers to the
// database currently attached. Used on the data worker thread only.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data/database.hpp"

namespace vorn::data {

using EventListener = std::function<void(const nlohmann::json& payload)>;

class OperationContext {
 public:
  virtual ~OperationContext() = default;

  // The open shop database. An operation that must write all or nothing runs its writes
  // in db().transaction(...); a command that is not long already runs inside one.
  virtual Database& db() = 0;
  // The id of the shop's organization (its oldest organization row).
  virtual const std::string& orgId() const = 0;
  // The current instant, milliseconds since the Unix epoch, from the worker's clock.
  virtual std::int64_t now() const = 0;
  // Announces `topics` at once, joined with the topics of every table written since the
  // last announcement; posts nothing when that list is empty.
  virtual void changed(const std::vector<std::string>& topics) = 0;
  // Runs a host path with an argument list and resumes with its value; a failure is
  // thrown as the DomainError rebuilt from the host's error record. There is no
  // time-out. Calling it inside a transaction is a programming fault (std::logic_error):
  // a transaction is never held across an await.
  virtual boost::asio::awaitable<nlohmann::json> hostCall(std::string path,
                                                          nlohmann::json args) = 0;
  // Listens to the page's events of `name`; the returned function removes the listener.
  virtual std::function<void()> onEvent(std::string name, EventListener listener) = 0;
};

}  // namespace vorn::data

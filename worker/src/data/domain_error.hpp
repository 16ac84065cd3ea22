// DomainError: the one failure that an operation raises and the user sees.
// It carries a dotted message key (the area before the dot), an English developer
// message naming the record, and an optional detail. Thrown by operation code on the
// worker thread; caught by the worker loop, which rolls the transaction back and sends
// the error record to the page. Value type, no shared state.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace vorn::data {

class DomainError : public std::runtime_error {
 public:
  DomainError(std::string code, std::string message, nlohmann::json details = nullptr)
      : std::runtime_error(message.empty() ? code : message),
        code_(std::move(code)),
        details_(std::move(details)) {}
  explicit DomainError(std::string code) : DomainError(code, code) {}

  const std::string& code() const noexcept { return code_; }
  std::string message() const { return what(); }
  const nlohmann::json& details() const noexcept { return details_; }

 private:
  std::string code_;
  nlohmann::json details_;
};

}  // namespace vorn::data

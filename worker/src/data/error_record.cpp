/*
 * Converts failures to JSON records and back. errorToWire is the single place where exception
 * types are told apart; describeError formats its result, and errorFromWire rebuilds every record
 * as a DomainError, whatever type was first thrown.
 */
#include "data/error_record.hpp"

#include "data/sqlite_error.hpp"

namespace vorn::data {

nlohmann::json errorToWire(std::exception_ptr error) {
  // Rethrowing recovers the concrete type. The first matching handler wins, so DomainError must
  // stand before std::exception, its base. The pointer must not be null.
  try {
    std::rethrow_exception(error);
  } catch (const DomainError& domain) {
    nlohmann::json record = {{"code", domain.code()}, {"message", domain.message()}};
    if (!domain.details().is_null()) record["details"] = domain.details();
    return record;
  } catch (const SqliteError& sqlite) {
    return {{"code", sqlite.code()}, {"message", sqlite.what()}};
  } catch (const std::exception& other) {
    return {{"code", "unexpected"}, {"message", other.what()}};
  } catch (...) {
    return {{"code", "unexpected"}, {"message", "unknown failure"}};
  }
}

DomainError errorFromWire(const nlohmann::json& record) {
  auto text = [&](const char* key) -> std::string {
    auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  std::string code = record.is_object() ? text("code") : std::string();
  std::string message = record.is_object() ? text("message") : std::string();
  if (code.empty()) {
    // With no message either, the whole record is dumped as the message, so its content is kept.
    return DomainError("unexpected", message.empty() ? record.dump() : message);
  }
  // A code was found, so the record is an object from here on.
  nlohmann::json details = nullptr;
  if (auto found = record.find("details"); found != record.end()) details = *found;
  return DomainError(std::move(code), std::move(message), std::move(details));
}

std::string describeError(std::exception_ptr error) {
  nlohmann::json record = errorToWire(error);
  return record["code"].get<std::string>() + ": " + record["message"].get<std::string>();
}

}  // namespace vorn::data

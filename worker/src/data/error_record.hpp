// Error records: the wire form of a failure between the worker and the page, and between
// the worker and the host's in-process services. Pure functions, safe on any thread.
//
//   DomainError      -> {code, message, details}   (details only when the error has one)
//   SqliteError      -> {code, message}            (the extended result-code name)
//   anything else    -> {code: "unexpected", message}
#pragma once

#include <exception>
#include <nlohmann/json.hpp>
#include <string>

#include "data/domain_error.hpp"

namespace vorn::data {

nlohmann::json errorToWire(std::exception_ptr error);

// The domain error a record stands for: same code, message and details. A record without
// a text code becomes "unexpected".
DomainError errorFromWire(const nlohmann::json& record);

// A one-line description of a thrown value for the console: "code: message".
std::string describeError(std::exception_ptr error);

}  // namespace vorn::data

// The product ids a till query names, read from its arguments. Runs on the data worker
// thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "data/domain_error.hpp"

namespace vorn::areas::pos {

// `productIds` as JSON text for json_each: a list of ids, or "document.invalid_input".
inline std::string productIdsArg(const nlohmann::json& args) {
  auto ids = args.find("productIds");
  bool ok = ids != args.end() && ids->is_array();
  if (ok) {
    for (const nlohmann::json& id : *ids) ok = ok && id.is_string();
  }
  if (!ok) throw data::DomainError("document.invalid_input", "productIds must be a list of ids");
  return ids->dump();
}

}  // namespace vorn::areas::pos

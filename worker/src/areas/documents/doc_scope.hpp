// DocScope: what the document services need of the operation that calls them: the shop's
// database inside the caller's transaction, the organization, the instant, the permission
// check and the staff member who acts. Built from the operation context by the operations
// of this area; tests build it over a database of their own. Worker thread only; it
// borrows the database and lives no longer than the call.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/database.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::documents {

struct DocScope {
  data::Database& db;
  std::string orgId;
  std::int64_t now = 0;
  // Refuses with "permission.denied"; empty allows everything.
  std::function<void(std::string_view permission)> requirePermission;
  std::optional<std::string> staffId;

  // An empty permission asks nothing.
  void require(std::string_view permission) const {
    if (requirePermission && !permission.empty()) requirePermission(permission);
  }
};

inline DocScope scopeOf(data::OperationContext& ctx) {
  return DocScope{ctx.db(), ctx.orgId(), ctx.now(),
                  [&ctx](std::string_view permission) { ctx.requirePermission(permission); },
                  ctx.currentStaffId()};
}

}  // namespace vorn::areas::documents

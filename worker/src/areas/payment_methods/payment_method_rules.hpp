// Payment methods: the rules the area's operations share (what other areas use to pick a
// method is services.hpp's). Runs on the data worker thread inside the calling operation's
// transaction.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "data/database.hpp"
#include "data/operation_context.hpp"
#include "areas/payment_methods/operations.generated.hpp"
#include "areas/payment_methods/services.hpp"

namespace vorn::areas::payment_methods {

// Shared by the commands: the trimmed name, refused when blank or taken by another active
// method ("payment_method.name_required", "payment_method.duplicate_name").
std::string checkedName(data::Database& db, const std::string& orgId, const std::optional<std::string>& name,
                        const std::optional<std::string>& selfId);
// A method of the shop as the pages read it, or "payment_method.not_found".
nlohmann::json methodJson(data::Database& db, const std::string& orgId, const std::string& id);

// The method a command names by its id: the id and the method as stored.
struct NamedMethod {
  std::string id;
  nlohmann::json method;
  bool archived() const { return !method["archivedAt"].is_null(); }
};
NamedMethod namedMethod(Ctx& ctx, const std::string& id);

}  // namespace vorn::areas::payment_methods

// Payment methods: the operation table of the area, one function per operation (each in
// the file named after it), and the rules other areas use to pick a method. "The first
// method" always means the first active method in creation order. Runs on the data worker
// thread inside the calling operation's transaction.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "data/database.hpp"
#include "data/operation_context.hpp"
#include "data/registry.hpp"

namespace vorn::payment_methods {

using Args = nlohmann::json;
using Ctx = data::OperationContext;

data::Area paymentMethodsArea();

nlohmann::json paymentMethodList(Ctx& ctx, const Args& args);
nlohmann::json paymentMethodOptions(Ctx& ctx, const Args& args);
nlohmann::json paymentMethodSave(Ctx& ctx, const Args& args);
nlohmann::json paymentMethodCreate(Ctx& ctx, const Args& args);
nlohmann::json paymentMethodDefault(Ctx& ctx, const Args& args);
nlohmann::json paymentMethodArchive(Ctx& ctx, const Args& args);
nlohmann::json paymentMethodRestore(Ctx& ctx, const Args& args);

// The method a payment gets when its caller names none: the default when set and active,
// else the first cash method, else none.
std::optional<std::string> automaticPaymentMethod(data::Database& db, const std::string& orgId);
// The method forms pre-select: the default, else the first cash method, else the first one.
std::optional<std::string> preselectedPaymentMethod(data::Database& db, const std::string& orgId);

// Shared by the commands: the trimmed name, refused when blank or taken by another active
// method ("payment_method.name_required", "payment_method.duplicate_name").
std::string checkedName(data::Database& db, const std::string& orgId, const nlohmann::json& name,
                        const std::optional<std::string>& selfId);
// A method of the shop as the pages read it, or "payment_method.not_found".
nlohmann::json methodJson(data::Database& db, const std::string& orgId, const std::string& id);

// The method a command names by its `id` argument: the id and the method as stored.
struct NamedMethod {
  std::string id;
  nlohmann::json method;
  bool archived() const { return !method["archivedAt"].is_null(); }
};
NamedMethod namedMethod(Ctx& ctx, const Args& args);

}  // namespace vorn::payment_methods

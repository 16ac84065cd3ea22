// The 15 numbered kinds of the numbering page, in page order, and how each is kept.
// Constant data, safe on any thread.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "areas/documents/shapes.generated.hpp"
#include "data/database.hpp"

namespace vorn::areas::documents {

std::span<const std::string_view> numberedKinds();
bool isVoucherKind(std::string_view kind);      // receipt, payment
bool isServiceWorkKind(std::string_view kind);  // pc_build, repair_job, cctv_project
std::string_view serviceWorkPrefix(std::string_view kind);

// {rows, state}: the kinds in page order and each one's {prefix, start}.
nlohmann::json transactionNumbers(data::Database& db, const std::string& orgId);
// Writes each kind of `after` whose prefix or start differs from its entry in `before`.
void saveTransactionNumbers(data::Database& db, const std::string& orgId,
                            const std::map<std::string, NumberEntry>& before,
                            const std::map<std::string, NumberEntry>& after);

}  // namespace vorn::areas::documents

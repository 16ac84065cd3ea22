// What other areas use of the editor area: the product as a document line works with it
// (the one shape every product lookup of the editor answers) and the text that says why a
// serial number cannot be taken. Worker thread only, inside the caller's transaction.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/operation_context.hpp"

namespace vorn::areas::editor {

// The editor products of these ids (the shop's, not archived), in the order asked; ids of
// another shop or of archived products are left out.
std::vector<nlohmann::json> lineProducts(data::OperationContext& ctx, const std::vector<std::string>& ids);
// One editor product, or none.
std::optional<nlohmann::json> lineProduct(data::OperationContext& ctx, const std::string& id);
// Whether the shop has partners at all: only then are stock owners shown.
bool shopHasPartners(data::OperationContext& ctx);
// The owners of a product's stock: the shop first, then each partner holding some, with
// what they hold. Empty for a product that keeps no stock.
nlohmann::json stockOwners(data::OperationContext& ctx, const std::string& productId);

// Why a serial number cannot be taken: "Serial number {serial} ({name}) is already sold."
// and the like, by its status.
std::string serialStatusText(data::OperationContext& ctx, const std::string& serialId);

}  // namespace vorn::areas::editor

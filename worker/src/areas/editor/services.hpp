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

// What the editor opens with (editorLoad's answer) for a document of `type`: `stored` is the
// document as readDocument answers it, or null for a new one; `initial` the draft to start
// from (the editor's draft shape).
nlohmann::json editorView(data::OperationContext& ctx, const std::string& type, const nlohmann::json& stored,
                          nlohmann::json initial);
// What the editor opens a stored document with (`stored` as readDocument answers it): its
// draft with lines, serial numbers and batch picks as saved. Refuses a void one
// ("document.void_immutable"). The return form opens returns through it.
nlohmann::json storedEditorView(data::OperationContext& ctx, const nlohmann::json& stored);
// The draft a new document of `type` starts from: the shop's terms, notes and due period.
nlohmann::json newDocumentDraft(data::OperationContext& ctx, const std::string& type);
// A document input held as JSON (the page's save input) as the editor's draft, dated
// `issueDate`: its lines keyed in order, products' codes and units filled in.
nlohmann::json draftOfInput(data::OperationContext& ctx, const nlohmann::json& input, const std::string& issueDate);

// Why a serial number cannot be taken: "Serial number {serial} ({name}) is already sold."
// and the like, by its status.
std::string serialStatusText(data::OperationContext& ctx, const std::string& serialId);

}  // namespace vorn::areas::editor

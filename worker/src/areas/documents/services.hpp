// What other areas use of the documents area: drafts created, saved again and dropped, and
// a document read whole (and the numbers of numbering.hpp, which a restored record that
// is renumbered takes). The till, returns, recurring invoices, service work, imports and
// the editor create and change documents only through these. Each runs inside the caller's
// transaction on the worker thread, checks the permission of the document's kind through
// the context, and leaves the stored document as it was once the caller rolls back a
// failure.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "areas/documents/numbering.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::documents {

// A new draft from the page's document input; answers its id.
std::string createDraftDocument(data::OperationContext& ctx, const nlohmann::json& input);
// Saves a draft again: its header and totals replaced and all its lines written anew.
void updateDraftDocument(data::OperationContext& ctx, const std::string& id, const nlohmann::json& input);
// Deletes a draft with its lines; a repair job or CCTV project whose invoice it was lets go.
void dropDraftDocument(data::OperationContext& ctx, const std::string& id);
// The document with its lines (by line_no), each with its taxes; "document.not_found" for
// a document of another shop or one that was deleted.
nlohmann::json readDocument(data::OperationContext& ctx, const std::string& id);

}  // namespace vorn::areas::documents

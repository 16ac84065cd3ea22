// At every attach of a database the documents' service-work slot of this area is pointed at
// the covers: an issued invoice writes them, an edit rewrites them, a void makes them void,
// and a sales return's issue, edit or void moves the covers and claims of its invoice. The
// covers' search keys are made and watched on the connection (cover_keys.hpp).
#include "areas/documents/services.hpp"
#include "areas/warranty/cover_keys.hpp"
#include "areas/warranty/covers.hpp"
#include "areas/warranty/operations.generated.hpp"

namespace vorn::areas::warranty {

namespace {

void afterIssue(data::OperationContext& ctx, const documents::ServiceDocument& doc) {
  if (doc.type == "invoice") writeInvoiceCovers(ctx, doc.id);
  if (doc.type == "sales_return") moveCoversForReturn(ctx, doc.id, false);
}

void afterEdit(data::OperationContext& ctx, const documents::ServiceDocument& doc) {
  if (doc.type == "invoice") rewriteInvoiceCovers(ctx, doc.id);
  if (doc.type == "sales_return") moveCoversForReturn(ctx, doc.id, false);
}

void afterVoid(data::OperationContext& ctx, const documents::ServiceDocument& doc) {
  if (doc.type == "invoice") voidInvoiceCovers(ctx, doc.id);
  if (doc.type == "sales_return") moveCoversForReturn(ctx, doc.id, true);
}

}  // namespace

void onAttach(data::Database& db) {
  data::ensureKept(db, coverKeysTable(), true);
  documents::fillServiceHooks(documents::ServiceArea::kWarranty,
                              {.afterIssue = afterIssue, .afterEdit = afterEdit, .afterVoid = afterVoid});
}

}  // namespace vorn::areas::warranty

// At every attach of a database the documents area's service-work slot for builds is
// filled: an invoice cannot sell a cancelled build or one another invoice sells, and every
// issue, edit and void of an invoice, estimate or sales return works its builds' status out
// again. The printing area's build bill is filled too: the estimate a build would make.
#include <set>

#include "areas/builds/build_documents.hpp"
#include "areas/builds/build_records.hpp"
#include "areas/builds/operations.generated.hpp"
#include "areas/documents/services.hpp"
#include "areas/printing/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::builds {

namespace {

using data::DomainError;

std::set<std::string> buildsOnLines(data::OperationContext& ctx, const std::string& documentId) {
  std::set<std::string> ids;
  for (const data::Row& row : ctx.db().all(
           "SELECT DISTINCT build_id FROM document_line WHERE document_id = ?1 AND build_id IS NOT NULL", documentId)) {
    ids.insert(row.get<std::string>(0));
  }
  return ids;
}

// The builds whose status a document decides: its own, and for a sales return those of the
// invoice it takes back.
std::set<std::string> buildsTouchedBy(data::OperationContext& ctx, const documents::ServiceDocument& doc) {
  if (doc.type == "invoice" || doc.type == "estimate") return buildsOnLines(ctx, doc.id);
  std::set<std::string> ids;
  if (doc.type != "sales_return") return ids;
  for (const data::Row& row : ctx.db().all(
           "SELECT DISTINCT s.build_id FROM document_line r JOIN document_line s ON s.id = r.source_line_id "
           "WHERE r.document_id = ?1 AND s.build_id IS NOT NULL",
           doc.id)) {
    ids.insert(row.get<std::string>(0));
  }
  return ids;
}

void checkBuildsBeforeIssue(data::OperationContext& ctx, const documents::ServiceDocument& doc) {
  if (doc.type != "invoice") return;
  for (const std::string& buildId : buildsOnLines(ctx, doc.id)) {
    auto build = ctx.db().get("SELECT number, status FROM pc_build WHERE id = ?1", buildId);
    if (!build) continue;
    const std::string number = build->get<std::string>(0);
    if (build->get<std::string>(1) == "void") {
      throw DomainError("build.void", number + " was cancelled and cannot be sold", buildId);
    }
    if (saleInvoiceOf(ctx, buildId, doc.id)) {
      throw DomainError("build.already_sold", number + " is already sold on another invoice", buildId);
    }
  }
}

void refreshBuilds(data::OperationContext& ctx, const documents::ServiceDocument& doc) {
  for (const std::string& buildId : buildsTouchedBy(ctx, doc)) refreshBuildStatus(ctx, buildId);
}

std::string estimateDraft(data::OperationContext& ctx, const std::string& buildId) {
  return makeDocumentFromBuild(ctx, buildId, "estimate", std::nullopt, std::nullopt).id;
}

}  // namespace

void onAttach(data::Database&) {
  documents::fillServiceHooks(documents::ServiceArea::kBuilds, {.beforeIssue = checkBuildsBeforeIssue,
                                                                .afterIssue = refreshBuilds,
                                                                .afterEdit = refreshBuilds,
                                                                .afterVoid = refreshBuilds});
  printing::fillBuildBillHooks({.buildEstimateDraft = estimateDraft});
}

}  // namespace vorn::areas::builds

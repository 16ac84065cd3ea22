/*
 * Returns the id of the oldest organization row, or seeds a default organization when the table is
 * empty. The two tables of pairs below supply the document prefixes and payment methods for the
 * seeding. All inserts share one organization id and run in a single transaction, so the lookup
 * never finds an organization whose other rows were not written with it.
 */
#include "data/organization.hpp"

#include <array>
#include <utility>

#include "data/ids.hpp"
#include "data/messages.hpp"

namespace vorn::data {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kSequences = {{
    {"invoice", "INV"},
    {"sales_return", "SALESRET"},
    {"credit_note", "CRN"},
    {"estimate", "EST"},
    {"sale_order", "SALEORD"},
    {"purchase", "PUR"},
    {"purchase_return", "PURRET"},
    {"purchase_order", "PURORD"},
    {"delivery_note", "DN"},
    {"expense", "EXP"},
    {"pc_build", "PC"},
    {"repair_job", "RJ"},
    {"cctv_project", "CP"},
}};

// Several names may share a kind: Bank, Card and Online Transfer are all stored as "bank".
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPaymentMethods = {{
    {"Cash", "cash"},
    {"Bank", "bank"},
    {"Card", "bank"},
    {"Cheque", "other"},
    {"Online Transfer", "bank"},
}};

constexpr std::string_view kWalkInClient = "Walk-In-Customer";

}  // namespace

std::string ensureOrganization(Database& db, const Clock& clock) {
  // The id breaks ties between equal creation times, so repeated calls settle on the same row.
  if (auto oldest = db.get("SELECT id FROM organization ORDER BY created_at, id LIMIT 1")) {
    return oldest->get<std::string>(0);
  }
  return db.transaction([&] {
    const std::int64_t now = clock.nowMs();
    const std::string orgId = newId();
    // The organization goes in first because the rows after it carry its id in org_id.
    db.run(
        "INSERT INTO organization (id, name, allow_negative_stock, bill_template, created_at, "
        "updated_at) VALUES (?1, ?2, 1, 'template15', ?3, ?3)",
        orgId, defaultOrganizationName(), now);
    for (const auto& [docType, prefix] : kSequences) {
      db.run("INSERT INTO document_sequence (org_id, doc_type, prefix) VALUES (?1, ?2, ?3)", orgId,
             docType, prefix);
    }
    for (const auto& [name, kind] : kPaymentMethods) {
      db.run(
          "INSERT INTO payment_method (id, org_id, name, kind, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?5)",
          newId(), orgId, name, kind, now);
    }
    db.run(
        "INSERT INTO party (id, org_id, kind, name, created_at, updated_at) "
        "VALUES (?1, ?2, 'client', ?3, ?4, ?4)",
        newId(), orgId, kWalkInClient, now);
    return orgId;
  });
}

}  // namespace vorn::data

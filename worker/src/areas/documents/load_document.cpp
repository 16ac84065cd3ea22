// loadDocument: a document with its lines, each line with its taxes.
#include <map>

#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/drafts.hpp"
#include "areas/documents/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

namespace {

// Drops each underscore and raises the character after it, so "next_line_no" gives "nextLineNo"; a
// name without underscores comes back unchanged.
std::string camelCase(const std::string& column) {
  std::string name;
  bool upper = false;
  for (char c : column) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // std::toupper is undefined for negative values, which a plain char can hold, hence the cast
    // through unsigned char.
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    upper = false;
  }
  return name;
}

// Takes its fields from whatever columns the query returned, so with SELECT * a column added to
// the table appears in the answer without a change here. A value that is not an integer, text or
// real becomes null.
json recordOf(const data::Row& row) {
  json record = json::object();
  for (int i = 0; i < row.size(); ++i) {
    const data::Value& value = row.value(i);
    json& field = record[camelCase(row.columnName(i))];
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      field = *number;
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      field = *text;
    } else if (const auto* real = std::get_if<double>(&value)) {
      field = *real;
    } else {
      field = nullptr;
    }
  }
  return record;
}

}  // namespace

// A missing id, a deleted document and one of another organisation all end in the same
// document.not_found. The permission depends on the document's type, so it can be checked only
// once the row is read.
json readDocument(data::OperationContext& ctx, const std::string& id) {
  auto row = ctx.db().get("SELECT * FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL", ctx.orgId(), id);
  if (!row) throw data::DomainError("document.not_found", "Document " + id + " not found");
  ctx.requirePermission(permissionFor(row->get<std::string>("type"), DocAction::kView));
  json document = recordOf(*row);
  // The lines' taxes in one read for the whole document, each line's in the order written.
  std::map<std::string, json> taxesOf;
  for (const auto& tax : ctx.db().all(
           "SELECT t.line_id, t.tax_id, t.amount, t.rate_bp FROM document_line_tax t "
           "JOIN document_line l ON l.id = t.line_id WHERE l.document_id = ?1 ORDER BY t.rowid",
           id)) {
    json& taxes = taxesOf[tax.get<std::string>(0)];
    if (taxes.is_null()) taxes = json::array();
    // A null rate stays null in the answer, distinct from a rate of 0.
    taxes.push_back({{"taxId", tax.get<std::string>(1)},
                     {"amount", tax.get<std::int64_t>(2)},
                     {"rateBp", tax.isNull(3) ? json() : json(tax.get<std::int64_t>(3))}});
  }
  json lines = json::array();
  // No org_id condition here: the document was matched to the organisation above.
  for (const auto& line : ctx.db().all("SELECT * FROM document_line WHERE document_id = ?1 ORDER BY line_no", id)) {
    json record = recordOf(line);
    auto taxes = taxesOf.find(line.get<std::string>("id"));
    // A line without taxes gets an empty array, so the field is present on every line.
    record["taxes"] = taxes == taxesOf.end() ? json::array() : std::move(taxes->second);
    lines.push_back(std::move(record));
  }
  document["lines"] = std::move(lines);
  return document;
}

nlohmann::json loadDocument(Ctx& ctx, const LoadDocumentArgs& args) {
  return readDocument(ctx, args.id);
}

}  // namespace vorn::areas::documents

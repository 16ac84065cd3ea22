/*
 * Loads and checks one credit note, works out its balance, and builds the SQL text that the credit
 * note list and its totals run. Commands call issuedCreditNote first and hand its result to
 * creditBalance, which trusts the total it carries and reads only the ledger rows. The list side
 * composes strings: creditNoteSelect takes its key from creditNoteSortKey and its sums from
 * kCreditNoteSums, all written against the same aliases d, p, r and f. Values from the caller are
 * bound through `params` and not spliced into the text.
 */
#include "areas/payments/credit_notes.hpp"

#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/kept_table.hpp"
#include "data/paging.hpp"

namespace vorn::areas::payments {

using data::DomainError;

CreditNote issuedCreditNote(data::OperationContext& ctx, const std::string& id) {
  // The return's type is tested in the ON clause, not in WHERE: a note without a source return is
  // still found, with an empty sourceReturnId.
  auto row = ctx.db().get(
      "SELECT d.type, d.status, d.number, d.party_id, p.name, d.issue_date, r.id, d.total "
      "FROM document d JOIN party p ON p.id = d.party_id LEFT JOIN document r ON "
      "r.id = d.source_document_id AND r.type = 'sales_return' "
      "WHERE d.org_id = ?1 AND d.id = ?2 AND d.deleted_at IS NULL",
      ctx.orgId(), id);
  if (!row) throw DomainError("document.not_found", "Document " + id + " not found");
  if (row->get<std::string>(0) != "credit_note")
    throw DomainError("credit.not_credit_note", id + " is not a credit note");
  if (row->get<std::string>(1) != "issued")
    throw DomainError("credit.not_issued", "Credit note " + id + " is not issued");
  return {id,
          row->get<std::optional<std::string>>(2),
          row->get<std::string>(3),
          row->get<std::string>(4),
          row->get<std::string>(5),
          row->get<std::optional<std::string>>(6),
          row->get<std::int64_t>(7)};
}

// Payments are summed whatever their direction. For a note of 500 with 300 allocated and 50
// refunded the answer is 150; reversing either row gives its amount back, since rows with a
// reversal instant are left out.
data::Money creditBalance(data::OperationContext& ctx, const CreditNote& note) {
  return ctx.db()
      .get("SELECT ?2 - coalesce((SELECT sum(amount) FROM credit_allocation WHERE credit_note_id = ?1 "
           "AND reversed_at IS NULL), 0) - coalesce((SELECT sum(amount) FROM payment WHERE "
           "document_id = ?1 AND reversed_at IS NULL), 0)",
           note.id, note.total)
      ->get<std::int64_t>(0);
}

namespace {

// Tells whether a bound can be used, turning the parser's refusal into false so that a bad date
// drops its bound instead of failing the list.
bool isCreditListDate(const std::string& text) {
  // No date is what the list asks most: answered without a refusal thrown and caught.
  if (text.empty()) return false;
  try {
    data::parseIsoDate(text);
    return true;
  } catch (const DomainError&) {
    return false;
  }
}

}  // namespace

// Subqueries rather than joins: joining both tables would repeat a note's rows and inflate the
// sums. Any statement using this text must name the document `d`.
const char* const kCreditNoteSums =
    "coalesce((SELECT sum(amount) FROM credit_allocation a WHERE a.credit_note_id = d.id "
    "AND a.reversed_at IS NULL), 0) AS allocated, "
    "coalesce((SELECT sum(amount) FROM payment m WHERE m.document_id = d.id AND m.reversed_at IS NULL), 0) "
    "AS refunded";

// The returned text may refer to `f`, which creditNoteSelect joins only when it finds "f.sort_key"
// in it.
std::string creditNoteSortKey(data::OperationContext& ctx, const CreditNoteFilters& filters) {
  if (filters.sort == "amount") return "d.total";
  if (filters.sort != "client") return "NULL";
  // The parties' kept keys order clients as their names do; a party marked since its key
  // was kept (made, renamed) gets a key made from its name, in the same hex form.
  if (!data::keptWhole(ctx.db(), std::string("party_figures"))) return "doc_name_key(p.name)";
  // The key is NULL when the LEFT JOIN finds no kept row; that case, like a changed kind, falls
  // back to the name.
  return "(CASE WHEN f.sort_key IS NULL OR f.kind <> p.kind OR d.party_id IN "
         "(SELECT party_id FROM main.party_figures_dirty) THEN doc_name_key(p.name) "
         "ELSE hex(f.sort_key) END)";
}

// The placeholders are positional, so each value must be pushed in the order its `?` appears. The
// text ends inside the WHERE clause, which lets a caller append further AND conditions and their
// values.
std::string creditNoteSelect(data::OperationContext& ctx, const CreditNoteFilters& filters,
                             std::vector<nlohmann::json>& params, bool keysOnly) {
  const std::string key = creditNoteSortKey(ctx, filters);
  std::string sql = keysOnly ? "SELECT d.id, d.issue_date, d.created_at, d.total, "
                             : "SELECT d.id, d.number, d.party_id, p.name AS party_name, d.issue_date, d.total, "
                               "d.created_at, r.id AS return_id, r.number AS return_number, " +
                                   std::string(kCreditNoteSums) + ", ";
  sql += key +
         " AS k FROM document d JOIN party p ON p.id = d.party_id "
         "LEFT JOIN document r ON r.id = d.source_document_id AND r.type = 'sales_return' ";
  if (key.find("f.sort_key") != std::string::npos)
    sql += "LEFT JOIN main.party_figures f ON f.party_id = d.party_id ";
  sql += "WHERE d.org_id = ? AND d.type = 'credit_note' AND d.status = 'issued' AND d.deleted_at IS NULL";
  params.push_back(ctx.orgId());
  if (!filters.partyId.empty()) {
    sql += " AND d.party_id = ?";
    params.push_back(filters.partyId);
  }
  if (filters.made == "return") sql += " AND r.id IS NOT NULL";
  if (filters.made == "client") sql += " AND r.id IS NULL";
  if (isCreditListDate(filters.from)) {
    sql += " AND d.issue_date >= ?";
    params.push_back(filters.from);
  }
  // Both bounds are inclusive: the same day in `from` and `to` keeps that day's notes.
  if (isCreditListDate(filters.to)) {
    sql += " AND d.issue_date <= ?";
    params.push_back(filters.to);
  }
  // Tested after folding, so a search that folds to nothing filters nothing.
  const std::string folded = data::foldName(filters.search);
  if (!folded.empty()) {
    // Bound, with its wildcards escaped: "50%" finds only a literal "50%".
    sql += " AND (fold_name(coalesce(d.number, '')) LIKE ? ESCAPE '!' OR fold_name(p.name) LIKE ? "
           "ESCAPE '!' OR fold_name(coalesce(r.number, '')) LIKE ? ESCAPE '!')";
    const std::string pattern = data::likeContains(folded);
    for (int i = 0; i < 3; ++i) params.push_back(pattern);
  }
  return sql;
}

}  // namespace vorn::areas::payments

// creditNoteAllocate: adjusts a credit note against its client's issued invoices, in the
// order given and all in the one transaction: an item that does not fit refuses the whole
// list, so none of it is kept.
#include "areas/payments/credit_notes.hpp"
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::payments {

using data::DomainError;

// Each item is checked and inserted before the next one is read, so later items are measured
// against what earlier ones left.
nlohmann::json creditNoteAllocate(Ctx& ctx, const CreditNoteAllocateArgs& args) {
  auto& db = ctx.db();
  const CreditNote note = issuedCreditNote(ctx, args.creditNoteId);
  // Read once, then lowered by hand after each insert; the two must stay in step.
  data::Money left = creditBalance(ctx, note);
  const std::int64_t now = ctx.now();
  int written = 0;
  for (const CreditAllocationInput& item : args.allocations) {
    // Skipped ahead of the invoice checks, so a 0 item may name an unknown invoice as long as
    // another item is written.
    if (item.amount == 0) continue;
    auto invoice = db.get(
        "SELECT type, status, party_id FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
        ctx.orgId(), item.invoiceId);
    if (!invoice || invoice->get<std::string>(0) != "invoice" || invoice->get<std::string>(1) != "issued")
      throw DomainError("credit.invalid_target", item.invoiceId + " is not an issued invoice");
    if (invoice->get<std::string>(2) != note.partyId)
      throw DomainError("credit.party_mismatch", item.invoiceId + " belongs to another client");
    // Read again for each item: an invoice listed twice is then held to what the first entry left
    // owing.
    const data::Money owed = documentBalance(ctx, item.invoiceId).balance;
    // With 480 of credit, 300 followed by 181 fails here: only 180 is left, whatever the second
    // invoice owes.
    if (item.amount < 0 || item.amount > left || item.amount > owed) {
      throw DomainError("credit.invalid_amount",
                        "Cannot adjust " + std::to_string(item.amount) + " with " + std::to_string(left) +
                            " of credit left and " + std::to_string(owed) + " to pay");
    }
    db.run(
        "INSERT INTO credit_allocation (id, org_id, credit_note_id, invoice_id, amount, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        data::newId(), ctx.orgId(), note.id, item.invoiceId, item.amount, now);
    left -= item.amount;
    ++written;
  }
  // Reached with an empty list or one whose amounts are all 0.
  if (written == 0) throw DomainError("credit.invalid_amount", "Nothing to adjust");
  return nullptr;
}

}  // namespace vorn::areas::payments

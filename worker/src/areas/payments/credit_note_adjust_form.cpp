// creditNoteAdjustForm: what the adjust page shows: the credit note with its balance and its
// client's unpaid issued invoices, oldest first, each with what is left to pay on it.
#include "areas/payments/credit_notes.hpp"
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/services.hpp"

namespace vorn::areas::payments {

nlohmann::json creditNoteAdjustForm(Ctx& ctx, const CreditNoteAdjustFormArgs& args) {
  const CreditNote note = issuedCreditNote(ctx, args.id);
  nlohmann::json invoices = nlohmann::json::array();
  for (const UnpaidDocument& invoice : unpaidDocuments(ctx, note.partyId, {"invoice"})) {
    invoices.push_back({{"id", invoice.id},
                        {"number", textOrNull(invoice.number)},
                        {"issueDate", invoice.issueDate},
                        {"total", invoice.total},
                        {"paid", invoice.paid},
                        {"open", invoice.total - invoice.paid}});
  }
  return {{"note",
           {{"id", note.id},
            {"number", textOrNull(note.number)},
            {"partyId", note.partyId},
            {"partyName", note.partyName},
            {"issueDate", note.issueDate},
            {"total", note.total},
            {"balance", creditBalance(ctx, note)},
            {"sourceReturnId", textOrNull(note.sourceReturnId)}}},
          {"invoices", invoices}};
}

}  // namespace vorn::areas::payments

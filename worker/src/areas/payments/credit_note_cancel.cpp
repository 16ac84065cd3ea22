// creditNoteCancel: a credit note is cancelled by voiding its sales return, which voids the
// note with it. While anything holds the return or the note (refunds, adjustments against
// invoices, documents made from them, open warranty claims) it refuses with
// "credit.has_dependents", naming each one in the text and in the details
// ({dependents: [{kind, id, label}]}) so that the page can offer to reverse the adjustments.
#include "areas/documents/services.hpp"
#include "areas/payments/credit_notes.hpp"
#include "areas/payments/operations.generated.hpp"
#include "data/display_format.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using data::DomainError;

nlohmann::json creditNoteCancel(Ctx& ctx, const CreditNoteCancelArgs& args) {
  const CreditNote note = issuedCreditNote(ctx, args.id);
  // The return comes from the caller: it must be this note's own.
  if (!note.sourceReturnId || *note.sourceReturnId != args.sourceReturnId) {
    throw DomainError("document.not_found",
                      "Sales return " + args.sourceReturnId + " is not the source of credit note " + note.id);
  }
  const std::vector<documents::VoidBlocker> blockers = documents::findVoidBlockers(ctx, args.sourceReturnId);
  if (!blockers.empty()) {
    std::string text = "Other records depend on this credit note. Reverse them first, then cancel the sales return:";
    nlohmann::json dependents = nlohmann::json::array();
    for (const documents::VoidBlocker& blocker : blockers) {
      std::string label = blocker.label;
      if (blocker.kind == "credit_allocation") {
        // Named by the invoice it was adjusted to, which is what the user finds it by.
        auto row = ctx.db().get(
            "SELECT a.amount, coalesce(i.number, i.id) FROM credit_allocation a JOIN document i "
            "ON i.id = a.invoice_id WHERE a.id = ?1",
            blocker.id);
        if (row) {
          label = "Adjusted " + data::formatMoneyText(row->get<std::int64_t>(0)) + " to " +
                  row->get<std::string>(1);
        }
      }
      text += "\n" + label;
      dependents.push_back({{"kind", blocker.kind}, {"id", blocker.id}, {"label", label}});
    }
    throw DomainError("credit.has_dependents", text, {{"dependents", dependents}});
  }
  documents::voidDocument(ctx, args.sourceReturnId, args.reason);
  return nullptr;
}

}  // namespace vorn::areas::payments

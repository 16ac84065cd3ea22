// editorUpdateIssued: the editor's save of an issued document, with the payments removed,
// edited and added beside it and the invoice's own commission, all in the one transaction
// of the command.
#include "areas/documents/services.hpp"
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_rules.hpp"

namespace vorn::areas::payments {

namespace {

PaymentChanges changesOf(const std::optional<PaymentChangesInput>& given) {
  PaymentChanges changes;
  if (!given) return changes;
  if (given->remove) changes.remove = *given->remove;
  if (given->edit) {
    for (const EditedPayment& item : *given->edit) {
      PaymentEdit edit;
      edit.id = item.id;
      edit.amount = paymentAmount(item.amount);
      edit.paidOn = item.paidOn;
      edit.note = trimmedText(item.note);
      edit.slipUri = trimmedText(item.slipUri);
      if (item.tendered) edit.tendered = paymentAmount(*item.tendered);
      changes.edit.push_back(std::move(edit));
    }
  }
  if (given->add) {
    for (const IssuedPayment& item : *given->add) changes.add.push_back(issuePaymentOf(item));
  }
  return changes;
}

}  // namespace

// The commission's `saved` is what the page loaded; the stored commission is read here.
nlohmann::json editorUpdateIssued(Ctx& ctx, const EditorUpdateIssuedArgs& args) {
  const std::string& id = args.id;
  // The permission depends on the kind; the edit checks it.
  editWithPayments(ctx, id, args.input, changesOf(args.payments), args.version);

  // A null commission is the editor's "unchanged". A commission partly paid stays as it is;
  // without a draft the invoice's own commission goes.
  if (!args.commission) return nullptr;
  if (ctx.db().get("SELECT 1 FROM commission WHERE document_id = ?1 AND line_id IS NULL AND paid_amount > 0", id)) {
    return nullptr;
  }
  if (args.commission->draft) {
    documents::setInvoiceCommission(ctx, id, commissionDraftOf(*args.commission->draft));
  } else {
    documents::removeInvoiceCommission(ctx, id);
  }
  return nullptr;
}

}  // namespace vorn::areas::payments

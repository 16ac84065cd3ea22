// editorUpdateIssued: the editor's save of an issued document, with the payments removed,
// edited and added beside it and the invoice's own commission, all in the one transaction
// of the command.
#include "areas/documents/services.hpp"
#include "areas/payments/operations.generated.hpp"
#include "areas/payments/payment_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using data::DomainError;
using nlohmann::json;

namespace {

const json& listArg(const json& object, const char* name) {
  static const json empty = json::array();
  if (!object.is_object()) return empty;
  auto found = object.find(name);
  return found != object.end() && found->is_array() ? *found : empty;
}

PaymentChanges changesArg(const json& value) {
  PaymentChanges changes;
  for (const json& id : listArg(value, "remove")) {
    if (!id.is_string()) throw DomainError("payment.not_found", "This payment no longer exists");
    changes.remove.push_back(id.get<std::string>());
  }
  for (const json& item : listArg(value, "edit")) {
    if (!item.is_object() || !item.value("id", json()).is_string()) {
      throw DomainError("payment.not_found", "This payment no longer exists");
    }
    PaymentEdit edit;
    edit.id = item["id"].get<std::string>();
    edit.amount = amountArg(item.value("amount", json()));
    edit.paidOn = item.value("paidOn", "");
    edit.note = textArg(item, "note");
    edit.slipUri = textArg(item, "slipUri");
    if (auto tendered = item.find("tendered"); tendered != item.end() && !tendered->is_null()) {
      edit.tendered = amountArg(*tendered);
    }
    changes.edit.push_back(std::move(edit));
  }
  for (const json& item : listArg(value, "add")) changes.add.push_back(issuePaymentArg(item));
  return changes;
}

}  // namespace

nlohmann::json editorUpdateIssued(Ctx& ctx, const Args& args) {
  const std::string id = args.value("id", "");
  // The permission depends on the kind; the edit checks it.
  editWithPayments(ctx, id, args.value("input", json()), changesArg(args.value("payments", json())),
                   documents::versionArg(args));

  // A null commission is the editor's "unchanged". A commission partly paid stays as it is;
  // without a draft the invoice's own commission goes.
  auto commission = args.find("commission");
  if (commission == args.end() || !commission->is_object()) return nullptr;
  if (ctx.db().get("SELECT 1 FROM commission WHERE document_id = ?1 AND line_id IS NULL AND paid_amount > 0", id)) {
    return nullptr;
  }
  const json& draft = commission->value("draft", json());
  if (draft.is_object()) {
    documents::setInvoiceCommission(ctx, id, commissionDraftArg(draft));
  } else {
    documents::removeInvoiceCommission(ctx, id);
  }
  return nullptr;
}

}  // namespace vorn::areas::payments

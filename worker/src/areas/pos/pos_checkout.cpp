// posCheckout: the till's sale created, issued and paid in the command's one transaction.
#include "areas/documents/services.hpp"
#include "areas/payments/services.hpp"
#include "areas/pos/operations.generated.hpp"
#include "areas/pos/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::pos {

using data::DomainError;
using nlohmann::json;

namespace {

data::Money moneyArg(const json& value, const char* key) {
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
      value.get<std::int64_t>() > data::SAFE_MAX) {
    throw DomainError("document.invalid_input",
                      std::string("The till's ") + key + " must be a whole amount: " + value.dump());
  }
  return value.get<std::int64_t>();
}

std::string textArg(const json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string() || it->get<std::string>().empty()) {
    throw DomainError("document.invalid_input", std::string("The till's sale needs ") + key);
  }
  return it->get<std::string>();
}

}  // namespace

CheckedOut checkoutSale(data::OperationContext& ctx, const TillSale& sale) {
  if (!sale.draft.is_object()) {
    throw DomainError("document.invalid_input", "The till's sale needs its draft");
  }
  const std::string type = sale.draft.value("type", "");
  if (type != "invoice" && type != "estimate") {
    throw DomainError("document.invalid_input", "The till makes invoices and estimates only");
  }
  const bool takesPayment = sale.paid && sale.total > 0;
  if (takesPayment) ctx.requirePermission("payments.record");

  json input = sale.draft;
  input["partyId"] = sale.partyId;
  input["issueDate"] = sale.issueDate;
  input["isPos"] = type == "invoice";
  const std::string id = documents::createDraftDocument(ctx, input);

  // The page priced the cart itself; the receipt is for that sum, so it must be the one the
  // document is priced at. Issuing keeps the stored total for the same reason.
  const data::Money priced =
      ctx.db().get("SELECT total FROM document WHERE id = ?1", id)->get<std::int64_t>(0);
  if (priced != sale.total) {
    throw DomainError("document.total_changed",
                      "The total changed since the bill was shown. Check it and save again.");
  }

  std::vector<payments::IssuePayment> receipts;
  if (takesPayment) {
    payments::IssuePayment receipt;
    receipt.amount = sale.total;
    receipt.paidOn = sale.issueDate;
    receipt.tendered = sale.tendered;
    receipts.push_back(receipt);
  }
  const std::string number =
      payments::issueAndRecordPayments(ctx, id, std::nullopt, std::nullopt, receipts);
  return {id, number};
}

json posCheckout(Ctx& ctx, const Args& args) {
  TillSale sale;
  sale.draft = args.value("draft", json());
  sale.paid = args.value("paid", false);
  sale.total = moneyArg(args.value("total", json()), "total");
  sale.partyId = textArg(args, "partyId");
  sale.issueDate = textArg(args, "issueDate");
  if (auto tendered = args.find("tendered"); tendered != args.end() && !tendered->is_null()) {
    // Its rules (above 0, not below the amount) are the receipt's own.
    if (!tendered->is_number_integer()) {
      throw DomainError("payment.invalid_tendered", "The cash received must be a whole amount");
    }
    sale.tendered = tendered->get<std::int64_t>();
  }
  const CheckedOut done = checkoutSale(ctx, sale);
  return {{"id", done.id}, {"number", done.number}};
}

}  // namespace vorn::areas::pos

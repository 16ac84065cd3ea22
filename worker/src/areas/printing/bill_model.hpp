// The bill model: what a customer's or supplier's paper about a document or a payment says,
// with every text already written for display (money and dates in the shop's display
// format, labels in the shop's own words). One model feeds both renderings, the page
// (bill_page.hpp) and the receipt roll (roll_blocks.hpp), so the two never disagree.
//
// The model is built from a neutral BillSource, which the stored document and the editor's
// draft both fill; the readers here do that from the database. Runs on the data worker
// thread inside the caller's read.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::printing {

using data::Money;

struct SourceTax {
  std::string taxId;
  Money amount = 0;
  std::optional<std::int64_t> rateBp;
};

struct SourceLine {
  std::string description;
  std::optional<std::string> unit;
  std::int64_t qty = 0;  // thousandths
  Money rate = 0;
  std::optional<std::string> discountKind;  // "percent" (basis points) or "amount"
  std::int64_t discountValue = 0;
  Money amount = 0;    // quantity × rate
  Money discount = 0;  // the line's share of every discount
  Money tax = 0;
  Money net = 0;
  std::vector<SourceTax> taxes;
  std::optional<std::string> productId;
  nlohmann::json customValues;       // [{label, value}] or {label: value}
  std::vector<std::string> serials;  // in the order of their keys
  std::vector<std::string> batches;  // "Batch 7" or "Batch 7, Exp 01-02-2027"
  std::optional<std::string> warranty;  // its length, "12 months"
  bool service = false;
};

struct SourcePayment {
  Money amount = 0;
  std::string kind = "receipt";  // "receipt" or "writeoff"
  std::string paidOn;
  std::optional<Money> tendered;
  std::optional<std::string> method;
};

struct BillSource {
  std::string id;
  std::string type;
  std::string status = "draft";
  std::string number;
  std::string issueDate;
  std::optional<std::string> dueDate;
  std::string partyId;
  std::int64_t createdAt = 0;
  Money subtotal = 0;
  Money discountTotal = 0;
  Money shipping = 0;
  Money adjustment = 0;
  Money total = 0;
  bool itemLevel = false;
  std::optional<std::string> discountKind;
  std::int64_t discountValue = 0;
  std::optional<std::string> note, terms, headNote, footNote, shipTo;
  bool hideShipTo = false;
  nlohmann::json customValues;
  nlohmann::json signature;  // the stored text or an object
  nlohmann::json images;     // the stored text or a list of names
  bool imageShowOnPdf = true;
  std::string imageSize = "small";
  std::optional<std::string> imageDescription;
  std::vector<SourceLine> lines;
  std::vector<SourcePayment> payments;  // standing ones only
  Money paid = 0;                       // payments and credit allocations that stand
  bool fromEditor = false;              // no outstanding amount, no grouping
};

// The total in words: `format` "millions" or "lakhs", the units as the shop set them.
std::string amountInWords(Money minor, const std::string& format, const std::string& major,
                          const std::string& minorUnit);

// The stored document (through the documents area) with its payments, serials, batches and
// warranties; "document.not_found" when there is none.
BillSource documentSource(data::OperationContext& ctx, const std::string& id);

// The model of a document bill.
nlohmann::json documentBill(data::OperationContext& ctx, const BillSource& source);

// The model of a payment receipt or voucher by its key ("v:" or "p:");
// "payment.not_found" when nothing of it stands.
nlohmann::json paymentBill(data::OperationContext& ctx, const std::string& key);

// The model of any bill id: a payment key, a document id; build ids refuse.
nlohmann::json billModel(data::OperationContext& ctx, const std::string& id);

}  // namespace vorn::areas::printing

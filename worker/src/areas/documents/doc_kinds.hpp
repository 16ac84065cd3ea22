// The nine document kinds and what each does: the party it needs, the money it takes, the
// kinds it may be made from, its manual statuses and its bill title; the permission each
// action on it needs; and the derived states lists and reports read (payment status,
// overdue, progress of estimates and orders). Constant data and pure functions, safe on
// any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/money.hpp"

namespace vorn::areas::documents {

struct DocKind {
  std::string_view type;
  std::string_view partyKind;  // "client" or "supplier"
  std::string_view title;      // the bill title
  // The direction of the money it takes ("in" or "out"), empty when it takes none.
  std::string_view paymentDirection;
  bool purchaseKind;  // purchase, purchase return, purchase order
  bool sourceRequired;
  std::span<const std::string_view> madeFrom;
  std::span<const std::string_view> manualStatuses;
};

// Every kind, in the order of the schema's type check.
std::span<const DocKind> docKinds();
// The kind of a type, or nullptr for a text that names none.
const DocKind* findKind(std::string_view type);
// The kind of a type; "document.invalid_input" for a text that names none.
const DocKind& kindOf(std::string_view type);

bool isReturn(std::string_view type);
// An invoice from an estimate or sale order, a purchase from a purchase order: the new
// document keeps the source's party and takes every line from it.
bool isConversion(std::string_view type, std::string_view sourceType);

enum class DocAction { kView, kSaveDraft, kIssue, kVoid, kEditIssued };
// The permission an action on a kind needs; empty when it needs none (viewing a sales
// document).
std::string_view permissionFor(std::string_view type, DocAction action);

// "paid", "unpaid" or "partial" for a total and the paid amount.
std::string_view paymentStatus(data::Money total, data::Money paid);
// Issued, something still due, a due date, and that date before today.
bool isOverdue(std::string_view status, data::Money balance, const std::optional<std::string>& dueDate,
               std::string_view today);

// What is known of the lines carried from an issued estimate or order into issued
// invoices (purchases for a purchase order).
struct Carried {
  bool any = false;      // some line was carried
  bool partial = false;  // some line was carried for less than its quantity
  bool all = false;      // every line was carried for at least its quantity
};
// "void", "open", "invoiced", "partial", "completed" or the manual status.
std::string progressOf(std::string_view type, std::string_view status,
                       const std::optional<std::string>& manualStatus, const Carried& carried);

}  // namespace vorn::areas::documents

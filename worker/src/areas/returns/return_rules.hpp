// The rules every returns operation shares: the three kinds the return form edits, the stored
// document a command works on, and the checks of a return's (or a derived delivery note's)
// lines against its source. Runs on the worker thread inside the operation's transaction.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "areas/documents/services.hpp"
#include "data/database.hpp"
#include "data/money.hpp"
#include "data/operation_context.hpp"
#include "data/qty.hpp"

namespace vorn::areas::returns {

// A text column that may be null, as JSON.
inline nlohmann::json orNull(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

struct FormKind {
  std::string_view kind;        // sales, purchase, delivery_note
  std::string_view sourceType;  // invoice, purchase, invoice
  std::string_view type;        // sales_return, purchase_return, delivery_note
};

// The kind of a name the page sends; std::invalid_argument for another (the declared
// arguments let none through).
const FormKind& formKind(std::string_view kind);
// The kind of a stored document's type; nullptr for a type the return form does not edit.
const FormKind* formKindOfType(std::string_view type);

// The return or derived delivery note `id` of the shop, not deleted, with its source; when
// `expected` is given its type must be that kind's. "document.not_found" otherwise.
struct StoredForm {
  const FormKind* kind = nullptr;
  std::string id;
  std::string status;
  std::string partyId;
  std::string sourceId;
  std::int64_t version = 0;
};
StoredForm storedForm(data::OperationContext& ctx, const std::string& id, const FormKind* expected);

// The quantity each source line of `sourceId` has left for the form `kind`: its quantity
// less what issued returns of the kind (for delivery notes, notes issued or drafted) took,
// leaving out the document `self`. Keyed by source line id.
struct LineLimit {
  data::Quantity sold = 0;
  data::Quantity limit = 0;
};
std::map<std::string, LineLimit> lineLimits(data::OperationContext& ctx, const FormKind& kind,
                                            const std::string& sourceId, const std::string* self);

// The lines of the source `sourceId` sold or bought with serial numbers.
std::set<std::string> serialLines(data::OperationContext& ctx, const std::string& sourceId);

// The serial numbers of a source line that a return of the kind may take: sold on it (sales)
// or bought on it and still in the shop or faulty (purchase), with those the return `self`
// already holds. {id, label} in serial order.
std::vector<std::pair<std::string, std::string>> returnableSerials(data::OperationContext& ctx, const FormKind& kind,
                                                                   const std::string& sourceLineId,
                                                                   const std::string* self);

// The checks of the lines a form saves (the quantities per source line added up): every
// line from a line of the source, a quantity above 0, no more than the limit and, on a
// line sold or bought with serial numbers, one serial number of that line per returned unit.
void checkFormLines(data::OperationContext& ctx, const FormKind& kind, const std::string& sourceId,
                    const documents::DraftInput& input, const std::string* self);

// What a save of the stored form writes: the page's input with the stored kind, party and
// source put back (a save never turns a return into another document), its lines checked.
documents::DraftInput formInput(data::OperationContext& ctx, const StoredForm& form, const documents::DraftInput& input);

// An amount's share: amount × part ÷ whole, rounded half away from nought; 0 when whole is 0.
data::Money shareOf(data::Money amount, std::int64_t part, std::int64_t whole);

// Today in the PC's time zone at the operation's instant: the date a new return carries.
std::string todayOf(data::OperationContext& ctx);

}  // namespace vorn::areas::returns

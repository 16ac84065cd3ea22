// What is left of an issued document's lines once the documents that continue them are
// counted: the conversion, delivery and return choosers read it, and the commands that make
// a draft from a source check against it. Runs on the worker thread inside the caller's
// transaction.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/documents/shapes.generated.hpp"
#include "data/money.hpp"
#include "data/qty.hpp"
#include "data/operation_context.hpp"
#include "data/database.hpp"

namespace vorn::areas::documents {

struct LineLeft {
  std::string lineId;
  std::string description;
  std::optional<std::string> unit;
  data::Money rate = 0;
  bool service = false;
  data::Quantity qty = 0;      // the source line's own quantity
  data::Quantity counted = 0;  // carried into the continuing documents
  data::Quantity remaining() const { return qty > counted ? qty - counted : 0; }
};

// The source's lines in line order, each counted against the lines that continue it in
// documents of `continuingType` (and `alsoType`, when given) that are issued, or also drafts
// when `withDrafts`. Void and deleted documents carry nothing.
std::vector<LineLeft> linesLeft(data::OperationContext& ctx, const std::string& sourceId,
                                std::string_view continuingType, std::string_view alsoType, bool withDrafts);

// The source document's header the choosers and commands read; "document.not_found" for a
// document of another shop or one that was deleted.
data::Row sourceDocument(data::OperationContext& ctx, const std::string& id);

// Today in the PC's time zone at the operation's instant: the date a made draft carries.
std::string todayOf(data::OperationContext& ctx);

// The kind an estimate or order becomes, empty for a kind that converts to nothing.
std::string_view conversionTarget(std::string_view type);

// "document.invalid_source" unless the row is an estimate or order, then
// "document.source_not_issued" unless it is issued.
void checkConversionSource(const data::Row& source);
// The same for an invoice a delivery note is made from.
void checkDeliverySource(const data::Row& source);

// The quantities asked of each source line (several for one line add up), checked against
// what is left, in the order the refusals are told: a line not on the source
// ("document.invalid_source" with `notOnSource`), nothing asked ("document.no_lines"), a
// quantity not above 0 ("document.invalid_quantity"), more than is left
// ("document.exceeds_source" with `exceeds`).
std::map<std::string, data::Quantity> chosenLines(const std::vector<ChosenLine>& asked, const std::vector<LineLeft>& left,
                                                  const std::string& notOnSource, const std::string& exceeds);

}  // namespace vorn::areas::documents

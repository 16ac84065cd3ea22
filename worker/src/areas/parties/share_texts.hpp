// The chat messages a shop sends its customers and suppliers: a document, a payment voucher
// and a party's account, each framed with the shop's name and cleaned for the chat app
// (plain dashes, no pictographs, single spaces). The texts read the ledger directly: the
// paid view for documents and the receipts of a voucher by its key ("v:<direction>:<number>",
// or "p:<payment id>" for an old receipt without a number). Runs on the data worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/payments/services.hpp"
#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::parties {

// En and em dashes become "-"; pictographs (U+1F000..U+1FFFF, U+2600..U+27BF) and the emoji
// variation selector U+FE0F go; runs of spaces and tabs become one space; a space before a
// comma, a full stop or a line break goes; the whole is trimmed.
std::string cleanShareText(std::string_view text);

// The frame: "*{shop}*", an empty line, "Dear {party}," (without a party: nothing), an empty
// line, the body, an empty line and the system line; empty lines are dropped at the start
// and after another empty line. Answers the cleaned text.
std::string framedShareText(data::OperationContext& ctx, const std::optional<std::string>& party,
                            const std::vector<std::string>& body);

// The closing line of payment and party texts for a party of `kind` with this balance.
std::string balanceLine(const std::string& kind, data::Money balance);

// {phone, text} of a document, or null when the organization has no such document.
nlohmann::json documentShare(data::OperationContext& ctx, const std::string& documentId);

// {phone, text} of a voucher.
nlohmann::json voucherShare(data::OperationContext& ctx, const payments::StandingVoucher& voucher);

// Today's date on the worker's clock, "YYYY-MM-DD".
std::string todayOf(data::OperationContext& ctx);

}  // namespace vorn::areas::parties

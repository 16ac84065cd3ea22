// The partner statement in its two forms: the chat message of the partner page and the
// document of the printed and exported statement. Runs on the data worker thread.
#pragma once

#include <string>
#include <vector>

#include "areas/partners/account.hpp"
#include "data/report_sheet.hpp"

namespace vorn::areas::partners {

// The message body (before the shop's frame): today's summary, the account's figures that
// are not 0, and the balance.
std::vector<std::string> statementMessage(data::OperationContext& ctx, const Account& account);

// "{name} - Partner Statement": the opening, one row per line with its running balance,
// the totals and the balance.
data::ReportDoc statementDoc(const std::string& name, const Account& account);

}  // namespace vorn::areas::partners

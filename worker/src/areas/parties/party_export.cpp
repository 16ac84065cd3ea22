// partyExport: every row of the list as filtered and sorted, as the spreadsheet page the
// party lists save (".xls"), named from its title.
#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_list.hpp"
#include "areas/reports/services.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

// Builds the report from the same filter and row source as the list, with both optional arguments
// of partyList left empty so that the rows are not cut to a page. The result holds a file name and
// the page's text; nothing is written to disk here.
json partyExport(Ctx& ctx, const PartyExportArgs& args) {
  const PartyFilter filter = partyFilter(args.kind, args.search, args.archived, args.sort);
  const json list = partyList(ctx, filter, std::nullopt, std::nullopt);
  data::ReportDoc doc;
  doc.title = filter.kind == "client" ? "Client List" : "Supplier List";
  doc.columns = {{"name", "Name"},
                 {"contact", "Contact Person"},
                 {"phone", "Contact No."},
                 {"email", "Email ID"},
                 {"unpaid", "Unpaid / Total", "right"},
                 {"balance", "Balance", "right"}};
  // Contact, phone and email may be null in a row; a value that is not a string becomes an empty
  // cell instead of throwing.
  auto text = [](const json& value) {
    return value.is_string() ? value.get<std::string>() : std::string();
  };
  for (const json& row : list["rows"]) {
    data::ReportRow out;
    // The cells must follow the order of doc.columns, since nothing else ties a cell to its
    // heading. A party with 5 counted documents, 2 of them still due, shows "2/5".
    out.cells = {text(row["name"]),
                 text(row["contactName"]),
                 text(row["phone"]),
                 text(row["email"]),
                 std::to_string(row["unpaid"].get<std::int64_t>()) + "/" +
                     std::to_string(row["documents"].get<std::int64_t>()),
                 reports::reportMoney(row["balance"].get<data::Money>())};
    doc.rows.push_back(std::move(out));
  }
  return {{"fileName", reports::reportFileName(doc.title, ctx.now(), "xls")},
          {"excel", reports::reportHtml(doc, reports::shopBrand(ctx), false, true)}};
}

}  // namespace vorn::areas::parties

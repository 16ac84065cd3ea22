// partyStatementFile: the statement as the printable page and the older Excel page, with the
// name the files are saved under. The files hold every entry, tens of thousands for a
// long-standing client, so the entries are read a step at a time beside the worker's queue,
// letting what waits there run between steps. The rows are counted from the entries walked:
// an entry written meanwhile may be in the file or not, but the file's balances always add
// up to its own rows.
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_records.hpp"
#include "areas/parties/statement_rows.hpp"
#include "areas/reports/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

namespace {
// Entries read and formatted in one step: a few milliseconds of the worker's time.
constexpr int kEntriesPerStep = 2000;
}  // namespace

boost::asio::awaitable<json> partyStatementFile(Ctx& ctx, PartyStatementFileArgs args) {
  const auto [from, to] = args.range ? statementRange(args.range->from, args.range->to)
                                     : statementRange(std::nullopt, std::nullopt);
  const json party = partyRow(ctx, args.id);
  if (party.is_null() || party["kind"] != args.kind)
    throw data::DomainError("party.not_found", "This record no longer exists.");
  StatementFrame frame = statementFrame(ctx, party, from, to);
  data::ReportDoc doc = statementDoc(frame);
  frame.debitTotal = 0;
  frame.creditTotal = 0;
  frame.closing = frame.opening;
  std::optional<StatementKey> after;
  for (;;) {
    const std::vector<LedgerEntry> step =
        statementEntries(ctx, party, from, to, after ? &*after : nullptr, kEntriesPerStep, frame.closing);
    for (const LedgerEntry& e : step) {
      doc.rows.push_back({"row", entryCells(e)});
      frame.debitTotal += e.debit;
      frame.creditTotal += e.credit;
      frame.closing = e.balance;
    }
    if (step.size() < static_cast<std::size_t>(kEntriesPerStep)) break;
    after = step.back().key;
    co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
  }
  closeStatementDoc(doc, frame);
  const auto brand = reports::shopBrand(ctx);
  std::string html = reports::reportHtml(doc, brand);
  co_await boost::asio::post(co_await boost::asio::this_coro::executor, boost::asio::use_awaitable);
  std::string excel = reports::reportHtml(doc, brand, false, true);
  co_return json{{"html", std::move(html)},
                 {"excel", std::move(excel)},
                 {"fileBase", reports::reportFileBase(doc.title, ctx.now())}};
}

}  // namespace vorn::areas::parties

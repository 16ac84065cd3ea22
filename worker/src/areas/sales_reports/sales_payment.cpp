// Sales/payment and purchase/payment (5002, 5009): the documents and payments of a side
// grouped by period, by party or by party category, with the chosen metrics.
#include <algorithm>
#include <map>

#include "areas/reports/services.hpp"
#include "areas/sales_reports/report_readers.hpp"
#include "areas/sales_reports/sales_report_parts.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::sales_reports {

using nlohmann::json;
using report_frame::FilterSpec;
using report_frame::SpecOption;

namespace {

// Shares the key field with party and category ids, so the sort comparators can recognise the
// merged till entry by its key alone and place it last.
constexpr const char* kPos = "pos";

// Amounts are whole hundredths of the printed value: 10000 prints as 100.00. The three are summed
// whichever metrics were chosen; the choice only decides which columns and cells are written at
// the end.
struct Figures {
  data::Money gross = 0;
  data::Money value = 0;
  data::Money payments = 0;
};

// A child row under a group: a party within a period, or a document within a party or category.
struct Entry {
  std::string key;  // a party or category id, kPos, or a document id
  std::string label;
  Figures figures;
  // A plain document id when refLink is set, otherwise a drill object. Left null, the row gets no
  // link, as with the merged till entry, "Advance" and "Other".
  json link;  // ref or drill
  bool refLink = false;
};

// The group's own figures stay zero while documents and payments are being placed. They are summed
// from the children once those are complete, so a group row always equals the rows under it.
struct Group {
  std::string key;
  std::string label;
  Figures figures;
  std::vector<Entry> children;
  json drill;
};

// Finds by key with a linear scan and appends when there is no match. The label counts only on
// that first call. The returned reference points into the vector, so it must not be kept across
// another call that may append.
Entry& entryOf(std::vector<Entry>& entries, const std::string& key, const std::string& label) {
  for (Entry& e : entries)
    if (e.key == key) return e;
  entries.push_back({key, label, {}, json(), false});
  return entries.back();
}

// Works as entryOf does, and its reference likewise lasts only until another group is appended.
Group& groupOf(std::vector<Group>& groups, const std::string& key, const std::string& label) {
  for (Group& g : groups)
    if (g.key == key) return g;
  groups.push_back({key, label, {}, {}, json()});
  return groups.back();
}

// Rolls children up into their group, and later groups into the grand total.
void add(Figures& to, const Figures& more) {
  to.gross += more.gross;
  to.value += more.value;
  to.payments += more.payments;
}

// Party entries by name with the till's entry last.
void sortEntries(std::vector<Entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // When exactly one of the two is the till's entry, the other one goes first. Two ordinary
    // entries fall through to the name order, where the key settles equal names.
    if ((a.key == kPos) != (b.key == kPos)) return b.key == kPos;
    return nameBefore(a.label, a.key, b.label, b.key);
  });
}

// The two sums the period comparison shows; gross takes no part in it.
struct Totals {
  data::Money value = 0;
  data::Money payments = 0;
};

}  // namespace

// Builds the choices and defaults of the filter dialog. The same spec also resolves the values of
// a call in paymentReport, so a default changed here changes the report as well as the dialog.
FilterSpec paymentReportSpec(data::OperationContext& ctx, Side side) {
  const bool sales = side == Side::Sales;
  const json settings = settings::readSettings(ctx.db(), ctx.orgId());
  FilterSpec spec;
  spec.groupBy = std::vector<SpecOption>{{"month", "Monthly"}, {"week", "Weekly"}, {"day", "Daily"}};
  if (sales) spec.mergePos = "Merge POS Customers";
  std::vector<SpecOption> shownBy = {{"time", "By Time"}, {"client", "By Client"}};
  // Grouping by category is offered only while the organisation's clientCategories setting is on.
  if (settings.value("clientCategories", false)) shownBy.push_back({"category", "By Category"});
  spec.shownBy = shownBy;
  spec.metrics = std::vector<SpecOption>{
      {"gross", "Gross Value"}, {"value", sales ? "Invoice Value" : "Purchase Value"}, {"payments", "Payments"}};
  spec.compare = "Compare with previous period";
  spec.defaults = {{"groupBy", "month"}, {"shownBy", "time"}, {"metrics", {"gross", "value", "payments"}}};
  // Purchases get neither the choice nor a default for it.
  if (sales) spec.defaults["mergePos"] = true;
  return spec;
}

namespace {

// The signed figures of a side's documents and counted payments.
struct Read {
  std::vector<ReportDocument> documents;
  std::vector<ReportPayment> payments;  // receipts of the side's party kind only
};

// Documents are picked by issue date and payments by paid date. A payment can therefore arrive
// without its document, and a document without its payments; the grouping below has to cope with
// both.
Read readSide(data::OperationContext& ctx, Side side, const ReportCall& call) {
  Read read;
  read.documents = reportDocuments(ctx, side, call);
  const std::string kind = side == Side::Sales ? "client" : "supplier";
  // Write-offs and credits are dropped here, as are payments of the other side's parties, so what
  // remains is money that actually changed hands.
  for (ReportPayment& p : reportPayments(ctx, call))
    if (p.kind == "receipt" && p.partyKind == kind) read.payments.push_back(std::move(p));
  return read;
}

// Money moving the usual way for the side is positive and a refund negative. A client refunded 500
// counts as -500 for sales, while 7000 paid out to a supplier counts as +7000 for purchases.
data::Money signedPayment(Side side, const ReportPayment& p) {
  const bool plus = side == Side::Sales ? p.direction == "in" : p.direction == "out";
  return plus ? p.amount : -p.amount;
}

}  // namespace

// The ids and labels repeat those of the metrics in paymentReportSpec. Returns lower the value
// through their sign: an invoice of 3000 and a return of 500 give 2500.
std::vector<report_frame::CompareItem> paymentReportItems(data::OperationContext& ctx, Side side,
                                                          const ReportCall& call) {
  const Read read = readSide(ctx, side, call);
  Totals totals;
  for (const ReportDocument& d : read.documents) totals.value += d.sign * d.total;
  for (const ReportPayment& p : read.payments) totals.payments += signedPayment(side, p);
  return {{"value", side == Side::Sales ? "Invoice Value" : "Purchase Value", totals.value, std::nullopt},
          {"payments", "Payments", totals.payments, std::nullopt}};
}

// Runs in three steps: read the side, build groups by the chosen view, then flatten them into
// rows. The views differ only in how groups and children are keyed; the last step is common to
// them.
data::ReportDoc paymentReport(data::OperationContext& ctx, Side side, const ReportCall& call) {
  const bool sales = side == Side::Sales;
  const json values = report_frame::resolveValues(paymentReportSpec(ctx, side), call.value);
  const std::string groupBy = values.value("groupBy", "month");
  const std::string shownBy = values.value("shownBy", "time");
  const bool merge = sales && values.value("mergePos", false);
  const std::vector<std::string> metrics = values.value("metrics", std::vector<std::string>());
  const Read read = readSide(ctx, side, call);
  const std::string posLabel = "POS Customers";

  std::vector<Group> groups;
  if (shownBy == "time") {
    // One group per period, one child per party (or the till's customers).
    std::map<std::string, Group> byKey;
    // Finds the child for a date and party, making the period's group on first use. Documents pass
    // their issue date and payments their paid date, so a payment made in April for a March
    // invoice lands in April.
    const auto childOf = [&](const std::string& date, bool pos, const std::string& partyId,
                             const std::string& partyName) -> Entry& {
      const std::string key = periodKeyOf(date, groupBy);
      Group& group = byKey[key];
      // An empty key marks a group that byKey[key] has just created.
      if (group.key.empty()) {
        group.key = key;
        group.label = periodLabel(key, groupBy);
        const auto [from, to] = periodWindowOf(key, groupBy, call);
        group.drill = drillTo(side, std::nullopt, std::nullopt, from, to);
      }
      const bool asPos = merge && pos;
      Entry& e = entryOf(group.children, asPos ? kPos : partyId, asPos ? posLabel : partyName);
      // The party's drill covers the whole range of the call, not just this period. The merged
      // till entry gets none, since it can stand for several parties.
      if (!asPos && e.link.is_null()) e.link = drillTo(side, partyId, std::nullopt, call.from, call.to);
      return e;
    };
    for (const ReportDocument& d : read.documents) {
      Entry& e = childOf(d.issueDate, d.pos, d.partyId, d.partyName);
      e.figures.gross += d.sign * d.subtotal;
      e.figures.value += d.sign * d.total;
    }
    for (const ReportPayment& p : read.payments) {
      Entry& e = childOf(p.paidOn, p.pos, p.partyId, p.partyName);
      e.figures.payments += signedPayment(side, p);
    }
    // The map's key order becomes the order of the periods in the report. A group is summed before
    // it is moved out.
    for (auto& [key, group] : byKey) {
      sortEntries(group.children);
      for (const Entry& e : group.children) add(group.figures, e.figures);
      groups.push_back(std::move(group));
    }
  } else {
    const bool byCategory = shownBy == "category";
    const auto groupKey = [&](bool pos, const std::string& partyId, const std::string& partyName,
                              const std::string& categoryId, const std::string& categoryName) -> Group& {
      // Tested before party and category, so with merging on a till sale leaves its client's or
      // category's group as well.
      if (merge && pos) return groupOf(groups, kPos, posLabel);
      if (!byCategory) {
        Group& g = groupOf(groups, partyId, partyName);
        if (g.drill.is_null()) g.drill = drillTo(side, partyId, std::nullopt, call.from, call.to);
        return g;
      }
      return groupOf(groups, categoryId.empty() ? "none" : categoryId,
                     categoryId.empty() ? "Uncategorised" : categoryName);
    };
    // Lets a payment be placed on its document's row only if that document was read and sits in
    // the same group.
    std::map<std::string, std::string> groupOfDocument;  // document id -> its group's key
    for (const ReportDocument& d : read.documents) {
      Group& g = groupKey(d.pos, d.partyId, d.partyName, d.categoryId, d.categoryName);
      Entry& e = entryOf(g.children, d.id, d.number);
      e.link = d.id;
      e.refLink = true;
      e.figures.gross += d.sign * d.subtotal;
      e.figures.value += d.sign * d.total;
      groupOfDocument[d.id] = g.key;
    }
    for (const ReportPayment& p : read.payments) {
      Group& g = groupKey(p.pos, p.partyId, p.partyName, p.categoryId, p.categoryName);
      const data::Money amount = signedPayment(side, p);
      const auto own = groupOfDocument.find(p.documentId);
      // No document means an advance. A document in this group takes the payment on its own row.
      // Anything else, such as a payment in March on a February invoice, goes to "Other", so the
      // group still counts it.
      if (p.documentId.empty()) {
        entryOf(g.children, " advance", "Advance").figures.payments += amount;
      } else if (own != groupOfDocument.end() && own->second == g.key) {
        entryOf(g.children, p.documentId, "").figures.payments += amount;
      } else {
        entryOf(g.children, " other", "Other").figures.payments += amount;
      }
    }
    for (Group& g : groups) {
      // Documents in their order, then "Advance", then "Other".
      std::stable_partition(g.children.begin(), g.children.end(), [](const Entry& e) { return e.key != " other"; });
      // The pass above has already put "Other" last. Being stable, this one moves the documents
      // forward and leaves "Advance" before "Other".
      std::stable_partition(g.children.begin(), g.children.end(),
                            [](const Entry& e) { return e.key != " advance" && e.key != " other"; });
      for (const Entry& e : g.children) add(g.figures, e.figures);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
      if ((a.key == kPos) != (b.key == kPos)) return b.key == kPos;
      return nameBefore(a.label, a.key, b.label, b.key);
    });
  }

  data::ReportDoc doc;
  doc.title = report_frame::reportName(call.id);
  doc.subtitle = report_frame::callSubtitle(ctx, call);
  const std::string heading = shownBy == "time"       ? (groupBy == "month" ? "Monthly" : groupBy == "week" ? "Weekly" : "Daily")
                              : shownBy == "category" ? "Category"
                                                      : (sales ? "Client" : "Supplier");
  doc.columns.push_back({"label", heading, "left"});
  const auto has = [&](const char* m) { return std::find(metrics.begin(), metrics.end(), m) != metrics.end(); };
  if (has("gross")) doc.columns.push_back({"gross", reports::reportLabel(sales ? "grossSale" : "grossPurchase"), "right"});
  if (has("value")) doc.columns.push_back({"value", reports::reportLabel(sales ? "invoiceValue" : "purchaseValueCur"), "right"});
  if (has("payments")) doc.columns.push_back({"payments", reports::reportLabel("paymentsCur"), "right"});
  // Tests the metrics in the same order as the columns were added; a different order would put
  // figures under the wrong heading.
  const auto cells = [&](const std::string& label, const Figures& f) {
    std::vector<std::string> out = {label};
    if (has("gross")) out.push_back(reports::reportMoney(f.gross));
    if (has("value")) out.push_back(reports::reportMoney(f.value));
    if (has("payments")) out.push_back(reports::reportMoney(f.payments));
    return out;
  };
  // Each document and payment lands in one child, so the total is the same for every view.
  Figures total;
  for (const Group& g : groups) {
    data::ReportRow row{"group", cells(g.label, g.figures)};
    if (!g.drill.is_null()) row.extra = {{"drill", g.drill}};
    doc.rows.push_back(std::move(row));
    for (const Entry& e : g.children) {
      data::ReportRow child{"child", cells(e.label, e.figures)};
      if (e.refLink) child.extra = {{"ref", e.link}};
      else if (!e.link.is_null()) child.extra = {{"drill", e.link}};
      doc.rows.push_back(std::move(child));
    }
    add(total, g.figures);
  }
  doc.rows.push_back({"total", cells(reports::reportLabel("total"), total)});
  return doc;
}

}  // namespace vorn::areas::sales_reports

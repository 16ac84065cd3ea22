/*
 * Builds a constant table that maps the name of a restore kind to its table, its row filter, the
 * SQL pieces that show, date and order a row, and the child tables that belong to it. The child
 * arrays come first, then macros for repeated SQL, then the table that uses both. Callers walk the
 * whole table through restoreKinds or look up one entry through findRestoreKind. The texts are
 * templates: {t}, {s} and {w} must be filled in before the SQL can run. Everything is constexpr
 * with static storage, so the views and spans handed out stay valid for the whole run.
 */
#include "areas/system/restore_kinds.hpp"

namespace vorn::areas::system {

namespace {

using enum ChildMode;

// C++ has no arrays of length zero, so this holds one blank entry that none() leaves out of its
// span.
constexpr RestoreChild kNone[] = {{"", "", "", kPlain}};
constexpr RestoreChild kProduct[] = {{"product_tax", "product_id", "", kPlain}};
// A row with a `via` hangs on the owner through that table, and the table named there stands
// earlier in the same array; keep that order when adding rows. A tax of a line, for example, is
// found by line_id in document_line, whose document_id is the invoice. credit_allocation appears
// twice because a document can be either the invoice or the credit note of an allocation.
constexpr RestoreChild kDocument[] = {
    // Only drafts are ever replaced: their lines are replaced as a whole.
    {"document_line", "document_id", "", kPruned},
    {"document_line_tax", "line_id", "document_line", kPruned},
    {"document_line_batch", "line_id", "document_line", kPruned},
    {"document_line_serial", "line_id", "document_line", kPruned},
    {"stock_movement", "document_id", "", kLedger},
    {"stock_batch_move", "movement_id", "stock_movement", kLedger},
    {"stock_owner_move", "movement_id", "stock_movement", kLedger},
    {"credit_allocation", "invoice_id", "", kLedger},
    {"credit_allocation", "credit_note_id", "", kLedger},
    {"commission", "document_id", "", kPlain},
    {"warranty_cover", "document_id", "", kLedger},
    {"serial_event", "document_id", "", kLedger},
    {"payment", "document_id", "", kLedger},
};
constexpr RestoreChild kExpense[] = {{"expense_line", "expense_id", "", kPruned}};
constexpr RestoreChild kWorker[] = {{"attendance", "worker_id", "", kPlain},
                                    {"pay_item", "worker_id", "", kLedger},
                                    {"pay_run", "worker_id", "", kLedger}};
constexpr RestoreChild kPartner[] = {{"partner_entry", "partner_id", "", kLedger}};
constexpr RestoreChild kBuild[] = {{"pc_build_part", "build_id", "", kPruned}};
constexpr RestoreChild kRepair[] = {{"repair_job_event", "job_id", "", kPruned}};
// The chain here is two steps deep: stock_batch_move leads to stock_movement, which leads to
// cctv_move, which holds project_id.
constexpr RestoreChild kCctv[] = {
    {"cctv_project_item", "project_id", "", kPruned},
    {"cctv_move", "project_id", "", kLedger},
    {"cctv_event", "project_id", "", kLedger},
    {"stock_movement", "cctv_move_id", "cctv_move", kLedger},
    {"stock_batch_move", "movement_id", "stock_movement", kLedger},
    {"stock_owner_move", "movement_id", "stock_movement", kLedger},
};
constexpr RestoreChild kClaim[] = {{"warranty_claim_event", "claim_id", "", kLedger}};
// The owner is itself a stock_movement row here, so movement_id points straight at it and `via`
// stays empty, unlike in kDocument.
constexpr RestoreChild kAdjustment[] = {{"stock_batch_move", "movement_id", "", kLedger},
                                        {"stock_owner_move", "movement_id", "", kLedger}};
constexpr RestoreChild kSerial[] = {{"serial_event", "serial_id", "", kLedger}};
constexpr RestoreChild kBatch[] = {{"stock_batch_move", "batch_id", "", kLedger}};
constexpr RestoreChild kTax[] = {{"tax_rate", "tax_id", "", kPlain}};
constexpr RestoreChild kRecurring[] = {{"recurring_run", "recurring_id", "", kPlain}};

// The length of 0 is what matters: a loop over the children of such a kind does not meet the blank
// entry of kNone.
constexpr std::span<const RestoreChild> none() { return std::span<const RestoreChild>(kNone, 0); }

// created_at counts milliseconds and 'unixepoch' wants seconds, hence the division. A created_at
// of 9 gives 0 and so shows as 1970-01-01.
#define VORN_CREATED "date({t}.created_at / 1000, 'unixepoch')"
// Reads the party from the row's own schema, so a backup row shows the name the backup holds, not
// the present one. It gives NULL when there is no such party.
#define VORN_PARTY "(SELECT np.name FROM {s}.party np WHERE np.id = {t}.party_id)"
#define VORN_PRODUCT "(SELECT nq.name FROM {s}.product nq WHERE nq.id = {t}.product_id)"
// `type` must be a string literal, since it is pasted into the filter: "invoice" gives {t}.type =
// 'invoice'. The shown text falls back from the number to the planned number and then to
// '(draft)'. Newest issue dates come first.
#define VORN_DOCUMENT(type, label)                                                                  \
  RestoreKind {                                                                                     \
    type, label, "document", "{t}.type = '" type "'",                                               \
        "coalesce({t}.number, {t}.planned_number, '(draft)')", VORN_PARTY, "{t}.issue_date",         \
        "{t}.issue_date", true, kDocument                                                           \
  }
// The text "NULL" is SQL for an empty second column; an empty C++ string would leave a hole in the
// query. Ordering by lower() keeps 'bimal' between 'Asha' and 'Chamari'.
#define VORN_PLAIN(kind, label, table) \
  RestoreKind { kind, label, table, "", "{t}.name", "NULL", VORN_CREATED, "lower({t}.name)", false, none() }

// Kinds may share a table, and then their filters keep the rows apart: stock adjustments are the
// movements tied to neither a document nor a CCTV move. The clients filter uses IS NOT because <>
// would yield NULL, and so drop every client, if {w} were NULL. Kinds ordered by a text run
// upwards, those ordered by a date or created_at run downwards.
constexpr RestoreKind kKinds[] = {
    {"clients", "Clients", "party", "{t}.kind = 'client' AND {t}.id IS NOT {w}", "{t}.name", "{t}.phone",
     VORN_CREATED, "lower({t}.name)", false, none()},
    {"suppliers", "Suppliers", "party", "{t}.kind = 'supplier'", "{t}.name", "{t}.phone", VORN_CREATED,
     "lower({t}.name)", false, none()},
    {"products", "Products", "product", "", "{t}.name", "coalesce({t}.barcode, {t}.code)", VORN_CREATED,
     "lower({t}.name)", false, kProduct},
    VORN_DOCUMENT("invoice", "Invoices"),
    VORN_DOCUMENT("sales_return", "Sales Returns"),
    VORN_DOCUMENT("credit_note", "Credit Notes"),
    VORN_DOCUMENT("estimate", "Estimates"),
    VORN_DOCUMENT("sale_order", "Sale Orders"),
    VORN_DOCUMENT("purchase_order", "Purchase Orders"),
    VORN_DOCUMENT("purchase", "Purchases"),
    VORN_DOCUMENT("purchase_return", "Purchase Returns"),
    VORN_DOCUMENT("delivery_note", "Delivery Notes"),
    {"payments", "Payments", "payment", "", "coalesce({t}.voucher_no, {t}.id)", VORN_PARTY, "{t}.paid_on",
     "{t}.paid_on", true, none()},
    {"expenses", "Expenses", "expense", "", "coalesce({t}.number, {t}.id)", "{t}.note", "{t}.expense_date",
     "{t}.expense_date", true, kExpense},
    {"staff", "Staff", "staff", "", "{t}.name", "{t}.role", VORN_CREATED, "lower({t}.name)", false, none()},
    {"workers", "Workers", "worker", "", "{t}.name", "NULL", VORN_CREATED, "lower({t}.name)", false, kWorker},
    {"partners", "Partners", "partner", "", "{t}.name", "NULL", VORN_CREATED, "lower({t}.name)", false, kPartner},
    {"builds", "Builds", "pc_build", "", "coalesce({t}.number, {t}.name, {t}.id)", "{t}.name",
     "coalesce({t}.built_on, " VORN_CREATED ")", "{t}.created_at", true, kBuild},
    {"repairs", "Repair jobs", "repair_job", "", "coalesce({t}.number, {t}.id)", "{t}.brand",
     "coalesce({t}.received_on, " VORN_CREATED ")", "{t}.created_at", true, kRepair},
    {"cctv", "CCTV projects", "cctv_project", "", "coalesce({t}.number, {t}.id)", "{t}.name",
     "coalesce({t}.started_on, " VORN_CREATED ")", "{t}.created_at", true, kCctv},
    {"warranty_claims", "Warranty claims", "warranty_claim", "", "coalesce(" VORN_PRODUCT ", {t}.id)",
     "{t}.issue", "{t}.claimed_on", "{t}.claimed_on", true, kClaim},
    {"supplier_claims", "Supplier claims", "supplier_claim", "", "coalesce(" VORN_PRODUCT ", {t}.id)",
     "{t}.issue", VORN_CREATED, "{t}.created_at", true, none()},
    {"stock_adjustments", "Stock adjustments", "stock_movement",
     "{t}.document_id IS NULL AND {t}.cctv_move_id IS NULL", "coalesce(" VORN_PRODUCT ", {t}.id)",
     "{t}.kind || ' ' || {t}.qty", "{t}.occurred_on", "{t}.occurred_on", true, kAdjustment},
    {"serials", "Serial numbers", "product_serial", "", "{t}.serial", VORN_PRODUCT, VORN_CREATED,
     "lower({t}.serial)", false, kSerial},
    {"batches", "Batches", "product_batch", "", "{t}.batch_no", VORN_PRODUCT, VORN_CREATED,
     "lower({t}.batch_no)", false, kBatch},
    {"taxes", "Taxes", "tax", "", "{t}.name", "NULL", VORN_CREATED, "lower({t}.name)", false, kTax},
    VORN_PLAIN("payment_methods", "Payment methods", "payment_method"),
    {"party_categories", "Client and supplier groups", "party_category", "", "{t}.name", "NULL", "NULL",
     "lower({t}.name)", false, none()},
    {"product_categories", "Product categories", "product_category", "", "{t}.name", "NULL", "NULL",
     "lower({t}.name)", false, none()},
    {"expense_categories", "Expense categories", "expense_category", "", "{t}.name", "NULL", "NULL",
     "lower({t}.name)", false, none()},
    {"term_templates", "Terms", "term_template", "", "{t}.text", "NULL", VORN_CREATED, "lower({t}.text)", false,
     none()},
    {"custom_fields", "Custom fields", "custom_field", "", "{t}.label", "NULL", VORN_CREATED, "lower({t}.label)",
     false, none()},
    {"recurring", "Recurring invoices", "recurring_invoice", "", "coalesce(" VORN_PARTY ", {t}.id)",
     "{t}.unit || ' ' || {t}.day", "{t}.start_date", "{t}.start_date", true, kRecurring},
};

#undef VORN_CREATED
#undef VORN_PARTY
#undef VORN_PRODUCT
#undef VORN_DOCUMENT
#undef VORN_PLAIN

}  // namespace

std::span<const RestoreKind> restoreKinds() { return kKinds; }

// Compares the exact name, case included, so "clients" is found but "client" gives null. The
// pointer leads into the static table: the caller does not own it and must test it for null before
// use.
const RestoreKind* findRestoreKind(std::string_view kind) {
  for (const RestoreKind& k : kKinds) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

}  // namespace vorn::areas::system

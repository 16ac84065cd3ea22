// The kinds of records the compare screen lists, in its order, with their labels; and the
// labels of a conflict's choices.
export const RESTORE_KINDS: [string, string][] = [
  ["clients", "Clients"],
  ["suppliers", "Suppliers"],
  ["products", "Products"],
  ["invoice", "Invoices"],
  ["sales_return", "Sales Returns"],
  ["credit_note", "Credit Notes"],
  ["estimate", "Estimates"],
  ["sale_order", "Sale Orders"],
  ["purchase_order", "Purchase Orders"],
  ["purchase", "Purchases"],
  ["purchase_return", "Purchase Returns"],
  ["delivery_note", "Delivery Notes"],
  ["payments", "Payments"],
  ["expenses", "Expenses"],
  ["staff", "Staff"],
  ["workers", "Workers"],
  ["partners", "Partners"],
  ["builds", "Builds"],
  ["repairs", "Repair jobs"],
  ["cctv", "CCTV projects"],
  ["warranty_claims", "Warranty claims"],
  ["supplier_claims", "Supplier claims"],
  ["stock_adjustments", "Stock adjustments"],
  ["serials", "Serial numbers"],
  ["batches", "Batches"],
  ["taxes", "Taxes"],
  ["payment_methods", "Payment methods"],
  ["party_categories", "Client and supplier groups"],
  ["product_categories", "Product categories"],
  ["expense_categories", "Expense categories"],
  ["term_templates", "Terms"],
  ["custom_fields", "Custom fields"],
  ["recurring", "Recurring invoices"],
];

export const CHOICE_TEXTS: Record<string, string> = {
  skip: "Skip",
  renumber: "Restore with the next free number",
  rename: "Restore with a new name",
  nobarcode: "Restore without the barcode",
};

export type Group = "onlyBackup" | "different" | "same" | "onlyNow";

export const GROUP_TEXTS: Record<Group, string> = {
  onlyBackup: "Only in the backup",
  different: "Different",
  same: "Same",
  onlyNow: "Only here now",
};

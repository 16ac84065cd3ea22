// The two kinds of party and everything their pages word or route differently: clients
// (the shop's customers, billed by invoices) and suppliers (billed by purchases).
export type PartyKind = "client" | "supplier";

export interface PartyKindText {
  kind: PartyKind;
  // The route segment, "/clients" or "/suppliers".
  base: string;
  noun: string;
  plural: string;
  searchPlaceholder: string;
  newLabel: string;
  formTitle: string;
  contactLabel: string;
  newDocumentLabel: string;
  newDocumentPath: string;
  payListLabel: string;
  payLabel: string;
  editLabel: string;
  totalSortLabel: string;
  unpaidSortLabel: string;
  emptyText: string;
  noMatchText: string;
  archiveText: string;
  billsTitle: string;
  paymentsTitle: string;
  insightLabel: string;
  debitLabel: string;
  creditLabel: string;
  balanceLabel: string;
}

export const PARTY_KINDS: Record<PartyKind, PartyKindText> = {
  client: {
    kind: "client",
    base: "/clients",
    noun: "Client",
    plural: "clients",
    searchPlaceholder: "Search clients",
    newLabel: "Add New Client",
    formTitle: "Client Entry Form",
    contactLabel: "Client Name",
    newDocumentLabel: "New Invoice",
    newDocumentPath: "/invoices/new",
    payListLabel: "Receive Payment",
    payLabel: "Receive",
    editLabel: "Edit Client Details",
    totalSortLabel: "By Total Invoices",
    unpaidSortLabel: "By Unpaid Invoices",
    emptyText: "No clients yet. Add your first client to start invoicing.",
    noMatchText: "No clients match your search.",
    archiveText: "This client will be hidden from lists and pickers. Invoices and payments stay.",
    billsTitle: "Invoices to receive",
    paymentsTitle: "Payments received",
    insightLabel: "Customer Insights",
    debitLabel: "Sales",
    creditLabel: "Payments Received",
    balanceLabel: "Balance Receivables",
  },
  supplier: {
    kind: "supplier",
    base: "/suppliers",
    noun: "Supplier",
    plural: "suppliers",
    searchPlaceholder: "Search suppliers",
    newLabel: "Add New Supplier",
    formTitle: "Supplier Entry Form",
    contactLabel: "Supplier Name",
    newDocumentLabel: "New Purchase",
    newDocumentPath: "/purchases/new",
    payListLabel: "Pay Supplier",
    payLabel: "Pay",
    editLabel: "Edit Supplier Details",
    totalSortLabel: "By Total Purchases",
    unpaidSortLabel: "By Unpaid Purchases",
    emptyText: "No suppliers yet. Add your first supplier to record purchases.",
    noMatchText: "No suppliers match your search.",
    archiveText: "This supplier will be hidden from lists and pickers. Purchases and payments stay.",
    billsTitle: "Bills to pay",
    paymentsTitle: "Payments made",
    insightLabel: "Supplier Insights",
    debitLabel: "Purchase",
    creditLabel: "Payments Paid",
    balanceLabel: "Balance Payables",
  },
};

/** A new invoice or purchase for the party. */
export const newDocumentPath = (kind: PartyKind, id: string) =>
  `${PARTY_KINDS[kind].newDocumentPath}?party=${encodeURIComponent(id)}`;

/** Receiving from or paying the party: against its bills when the shop starts there. */
export const paymentPath = (id: string, payStart: unknown) =>
  `/payments/new/${encodeURIComponent(id)}?mode=${payStart === "bills" ? "against" : "lumpsum"}`;

// The page of an open bill of the overview, by document type.
const DOCUMENT_BASES: Record<string, string> = {
  invoice: "/invoices",
  purchase: "/purchases",
  purchase_return: "/purchase-returns",
  sales_return: "/sales-returns",
};

export const documentPath = (type: string, id: string) =>
  `${DOCUMENT_BASES[type] ?? "/invoices"}/${encodeURIComponent(id)}`;

export type PartyTab = "overview" | "statement" | "insight";

/** The address of one tab of a party's page. */
export function partyTabPath(kind: PartyKind, id: string, tab: PartyTab): string {
  const base = `${PARTY_KINDS[kind].base}/${encodeURIComponent(id)}`;
  return tab === "overview" ? `${base}/hub` : tab === "insight" ? `${base}/insight` : base;
}

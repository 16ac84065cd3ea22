// The report catalogue as the report pages read it: the file the worker embeds too
// (reportCatalogue.json), with each report's and group's name from the message catalogue.
import catalogue from "../../strings/catalogue.json";
import file from "./reportCatalogue.json";

export type ReportGroup = "sales" | "purchase" | "inventory" | "profitLoss" | "tax" | "other";
export type FilterPart = "party" | "partyCategory" | "product" | "productCategory" | "method" | "staff" | "expenseCategory";

export interface ReportEntry {
  id: number;
  key: string;
  group: ReportGroup;
  route: string;
  labelKey: string;
  landscape?: boolean;
  favourite?: boolean;
  requires?: string;
  filters?: FilterPart[];
  partyKind?: "client" | "supplier";
}

export const REPORTS: readonly ReportEntry[] = file.reports as ReportEntry[];
export const REPORT_GROUPS: readonly { key: ReportGroup; labelKey: string }[] = file.groups as { key: ReportGroup; labelKey: string }[];

// The text of a key under the catalogue's "ui" texts; the key itself when there is none.
export function uiText(key: string): string {
  let at: unknown = catalogue.ui;
  for (const part of key.split(".")) {
    if (typeof at !== "object" || at === null || !Object.hasOwn(at, part)) return key;
    at = (at as Record<string, unknown>)[part];
  }
  return typeof at === "string" ? at : key;
}

export const reportName = (entry: ReportEntry) => uiText(entry.labelKey);
export const groupTitle = (group: ReportGroup) => uiText(REPORT_GROUPS.find((g) => g.key === group)?.labelKey ?? group);

export const reportById = (id: number) => REPORTS.find((r) => r.id === id) ?? null;

/** By route, trailing slashes removed; the first report of that route. */
export function reportByRoute(route: string): ReportEntry | null {
  const trimmed = route.length > 1 ? route.replace(/\/+$/, "") : route;
  return REPORTS.find((r) => r.route === trimmed) ?? null;
}

/** The record filter parts' labels, the party's by the kind its picker searches. */
export function filterPartLabel(part: FilterPart, partyKind?: "client" | "supplier"): string {
  switch (part) {
    case "party":
      return partyKind === "supplier" ? "Supplier" : "Client";
    case "partyCategory":
      return "Client Category";
    case "product":
      return "Product";
    case "productCategory":
      return "Product Category";
    case "method":
      return "Payment Method";
    case "staff":
      return "Staff";
    case "expenseCategory":
      return "Expense Category";
  }
}

export const FILTER_KEYS: Readonly<Record<FilterPart, string>> = {
  party: "partyId",
  partyCategory: "partyCategoryId",
  product: "productId",
  productCategory: "productCategoryId",
  method: "methodId",
  staff: "staffId",
  expenseCategory: "expenseCategoryId",
};

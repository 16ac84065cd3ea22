// The expenses area's operations as the expense pages call them, with what each takes and
// answers. The names come from the generated operation list; no page names one itself.
import type { ArgsOf } from "../../data/operations";
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";
import { usePagedList } from "../../shell/kit/usePagedList";

export type {
  ExpenseDetail,
  ExpenseFormData,
  ExpenseLine,
  ExpenseOption,
  ExpensePartnerPageData,
  ExpenseRecord,
  ExpenseRow,
  ExpenseRowLine,
  PartnerAccount,
  PartnerAccountLine,
  PartnerRow,
} from "../../data/operations.generated";

export type ExpenseSort = "date" | "amount";
export type PartnerWay = "paid_by" | "charged_to";
export type WayFilter = PartnerWay | "none" | "";
export type EntryKind = "paid_by" | "charged_to" | "paid_to" | "received_from";

// What the list's filters send; empty values are left out.
export type ExpenseFilters = Omit<ArgsOf<"expenseListSummary">, "through">;
export type ExpenseSaveInput = ArgsOf<"expenseSave">;
export type PartnerEntryInput = ArgsOf<"expensePartnerEntry">;

const withoutEmpty = <T extends object>(filters: T): T =>
  Object.fromEntries(Object.entries(filters).filter(([, v]) => v !== undefined && v !== "" && v !== null)) as T;

export const useExpenseList = (filters: ExpenseFilters) => usePagedList("expenseList", withoutEmpty(filters));

export const useExpenseSummary = (filters: ExpenseFilters, through: string | null) =>
  useDataQuery("expenseListSummary", withoutEmpty({ ...filters, through }));

export const useExpenseFilterOptions = () => useDataQuery("expenseFilterOptions", {});

export const useExpenseForm = (id: string | null) => useDataQuery("expenseForm", { id });

export const useExpenseDetail = (id: string) => useDataQuery("expenseDetail", { id });

export const useExpenseSave = () => useCommand("expenseSave");

export const useExpenseDelete = () => useCommand("expenseDelete");

export const useExpensePartnerPage = (id: string) => useDataQuery("expensePartnerPage", { id });

export const useExpensePartnerEntry = () => useCommand("expensePartnerEntry");

// The partner list of the expense partners page: the active partners with their balances.
export const useExpensePartnerList = () => useDataQuery("partnerList", { search: "", archived: false });

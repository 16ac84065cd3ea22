// The party list's choices: its five orders, the column headers that pick them (all
// descending but the name), and when the "Show archived" switch is offered.
import type { Sort } from "../../shell/kit/tableSort";
import { PARTY_KINDS, type PartyKind } from "./partyKinds";

export type PartySort = "orgName" | "clientName" | "balance" | "total" | "unpaid";

export const PARTY_SORTS: readonly PartySort[] = ["orgName", "clientName", "balance", "total", "unpaid"];

export function sortOptions(kind: PartyKind): { value: PartySort; label: string }[] {
  const k = PARTY_KINDS[kind];
  return [
    { value: "orgName", label: "By Org. Name" },
    { value: "clientName", label: "By Client Name" },
    { value: "balance", label: "By Balance" },
    { value: "total", label: k.totalSortLabel },
    { value: "unpaid", label: k.unpaidSortLabel },
  ];
}

// The columns that sort, and the order each picks.
const COLUMN_SORTS: Record<string, PartySort> = {
  name: "orgName",
  contact: "clientName",
  unpaid: "unpaid",
  balance: "balance",
};

/** The header mark of an order: its column and direction, or none for the total order. */
export function headerSort(sort: PartySort): Sort | null {
  const column = Object.keys(COLUMN_SORTS).find((id) => COLUMN_SORTS[id] === sort);
  return column === undefined ? null : { id: column, desc: sort !== "orgName" };
}

/** The order a header click asks for; a third click (no sort) goes back to the name. */
export function sortOfHeader(next: Sort | null): PartySort {
  return (next && COLUMN_SORTS[next.id]) || "orgName";
}

/** The switch shows while some party is archived, or while it is on. */
export const offersArchived = (hasArchived: boolean | undefined, on: boolean) => on || hasArchived === true;

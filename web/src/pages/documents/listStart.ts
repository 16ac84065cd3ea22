// The start state of a document list from its address: the time window, the overdue or due
// filter with its days, and the party or product it is narrowed to. Anything malformed is
// ignored. Pure.
import { parseIsoDate } from "../../data/dates";
import type { ListTab } from "./documentKinds";
import type { ListInputs } from "./queries";

const ID = /^[A-Za-z0-9_-]{1,64}$/;

const isDate = (text: string) => {
  try {
    parseIsoDate(text);
    return true;
  } catch {
    return false;
  }
};

function once(params: URLSearchParams, key: string): string | null {
  const values = params.getAll(key);
  return values.length === 1 ? values[0] : null;
}

// Every input a list page sends; the day is the worker's own.
export type ListStart = Required<Omit<ListInputs, "today">>;

export function listStart(tab: ListTab, search: string): ListStart {
  const params = new URLSearchParams(search);
  const from = once(params, "from");
  const to = once(params, "to");
  const window = from && to && isDate(from) && isDate(to) && from <= to ? { from, to } : null;
  const party = once(params, "party");
  const product = once(params, "product");
  const partyId = party && ID.test(party) ? party : null;
  const wanted = once(params, "filter");
  let filter: ListStart["filter"] = "all";
  if (partyId && tab.filters.includes("clients")) filter = "clients";
  else if ((wanted === "overdue" || wanted === "due") && tab.filters.includes(wanted)) filter = wanted;
  const days = once(params, "days");
  const dueDays = filter === "due" && days !== null && /^[0-7]$/.test(days) ? Number(days) : 7;
  return {
    status: "all",
    filter,
    dueDays,
    sort: "date",
    search: "",
    partyId,
    productId: product && ID.test(product) ? product : null,
    window,
  };
}

// Where a claim's refund goes once the worker says what it needs: the build's own return
// page with the part and its serial number, the draft sales return's form, or the new sales
// return of the invoice where the user chooses what comes back.
export type RefundStart =
  | { kind: "build"; buildId?: string; lineId?: string; serialId?: string | null }
  | { kind: "draft"; id?: string }
  | { kind: "choose"; documentId?: string };

export function refundRoute(start: RefundStart): { to: string; search?: Record<string, string> } {
  switch (start.kind) {
    case "build": {
      const search: Record<string, string> = { line: start.lineId ?? "" };
      if (start.serialId) search.serial = start.serialId;
      return { to: `/builds/${encodeURIComponent(start.buildId ?? "")}/return`, search };
    }
    case "draft":
      return { to: `/sales-returns/${encodeURIComponent(start.id ?? "")}/edit` };
    case "choose":
      return { to: "/sales-returns/new", search: { invoice: start.documentId ?? "" } };
  }
}

// Number and dates, the party card, the totals and the commission block (being built).
export function BillPane(): null {
  return null;
}

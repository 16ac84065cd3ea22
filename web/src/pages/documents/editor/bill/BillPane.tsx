// The right-hand pane of the document editor: the number and dates, the party card, the
// totals and the commission of an invoice. Each part reads the editor's session and
// changes the draft or the page state in memory; the page saves them.
import { CommissionBlock } from "./CommissionBlock";
import { NumberBlock } from "./NumberBlock";
import { PartyCardBlock } from "./PartyCard";
import { TotalsBlock } from "./TotalsBlock";

// Refusals of the last save that belong to a part of this pane.
export interface BillErrors {
  date?: string | null;
  party?: string | null;
  commission?: string | null;
}

export function BillPane({ errors = {} }: { errors?: BillErrors }) {
  return (
    <div className="flex flex-col gap-1">
      <NumberBlock dateError={errors.date} />
      <PartyCardBlock partyError={errors.party} />
      <TotalsBlock />
      <CommissionBlock error={errors.commission} />
    </div>
  );
}

// The right-hand pane of the document editor: the number and dates, the party card, the
// totals and the commission of an invoice. Each part reads the editor's session and
// changes the draft or the page state in memory; the page saves them. On a touch
// terminal the pane is compact: the due date, the taxes and charges and the commission
// move into an "Extras" dialog, summed up as chips on its button.
import { useState } from "react";
import { formatDateText, formatPercentShort, formatScreenMoney } from "../../../../data/displayFormat";
import { useDisplayPrefs } from "../../../../shell/displayPrefs";
import { Dialog } from "../../../../shell/kit/Dialog";
import { useEditor, type EditorSession } from "../editorSession";
import { CommissionBlock } from "./CommissionBlock";
import { DueDateField, dueLabel, NumberBlock } from "./NumberBlock";
import { PartyCardBlock } from "./PartyCard";
import { TotalsBlock } from "./TotalsBlock";

// Refusals of the last save that belong to a part of this pane.
export interface BillErrors {
  date?: string | null;
  party?: string | null;
  commission?: string | null;
}

/** The chips on the extras button: what the extras dialog holds that differs from none. */
export function extrasChips(s: EditorSession): string[] {
  const state = s.model.state;
  const chips: string[] = [];
  if (state.dueDate && !s.config.goodsOnly) chips.push(`${dueLabel(s.config.type)} ${formatDateText(state.dueDate)}`);
  for (const tax of s.figures.overallTaxes) {
    if (!state.docTaxIds.includes(tax.id)) continue;
    const rate = Object.hasOwn(state.taxRates, tax.id) ? state.taxRates[tax.id] : tax.rateBp;
    chips.push(`${tax.name} ${formatPercentShort(rate)}`);
  }
  if (state.shipping) chips.push(`Ship ${formatScreenMoney(state.shipping)}`);
  if (state.adjustment) chips.push(`Adjust ${formatScreenMoney(state.adjustment)}`);
  const agent = s.page.commission && s.view.commission.agents.find((a) => a.id === s.page.commission!.staffId);
  if (agent) chips.push(agent.name);
  return chips;
}

function ExtrasButton({ errors }: { errors: BillErrors }) {
  const s = useEditor();
  const [open, setOpen] = useState(false);
  const chips = extrasChips(s);
  return (
    <>
      <button type="button" className="btn flex flex-wrap items-center gap-1 text-left" onClick={() => setOpen(true)}>
        <span className="font-medium">Extras</span>
        {chips.map((chip) => (
          <span key={chip} className="rounded-full border border-line px-2 text-xs">
            {chip}
          </span>
        ))}
      </button>
      <Dialog
        open={open}
        title="Extras"
        onClose={() => setOpen(false)}
        footer={
          <button type="button" className="btn-primary" onClick={() => setOpen(false)}>
            Done
          </button>
        }
      >
        <DueDateField />
        <TotalsBlock part="extras" />
        <CommissionBlock error={errors.commission} />
      </Dialog>
    </>
  );
}

// What the host says under the totals (the return form: where the money of the return goes).
function TotalsHint() {
  const hint = useEditor().totalsHint;
  return hint ? <p className="py-2 text-sm text-muted">{hint}</p> : null;
}

export function BillPane({ errors = {} }: { errors?: BillErrors }) {
  const touch = useDisplayPrefs().terminal === "touch";
  if (touch) {
    return (
      <div className="flex flex-col gap-1">
        <NumberBlock dateError={errors.date} compact />
        <PartyCardBlock partyError={errors.party} />
        <TotalsBlock part="main" />
        <TotalsHint />
        <ExtrasButton errors={errors} />
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-1">
      <NumberBlock dateError={errors.date} />
      <PartyCardBlock partyError={errors.party} />
      <TotalsBlock />
      <TotalsHint />
      <CommissionBlock error={errors.commission} />
    </div>
  );
}

// The documents a voucher pays, each with what is left on it and what this voucher puts on
// it: typed, or filled with the whole balance by the button beside it. A row above its
// balance is marked. Purchase returns taken as offsets are marked as such.
import { formatDateText, formatScreenMoney } from "../../data/displayFormat";
import { MoneyField } from "../../shell/kit/NumberField";
import type { OpenDocument } from "./queries";

export const ABOVE_BALANCE = "That is more than is left to pay on this document.";

const TYPE_LABELS: Record<string, string> = {
  invoice: "Invoice",
  purchase: "Purchase",
  purchase_return: "Purchase return",
};

export const balanceOf = (d: OpenDocument) => d.open - d.paid;
export const documentName = (d: OpenDocument) => `${TYPE_LABELS[d.type] ?? d.type} ${d.number ?? ""}`.trim();

export function AllocationTable(p: {
  documents: OpenDocument[];
  amounts: number[];
  onChange: (index: number, amount: number | null, invalid: boolean) => void;
}) {
  return (
    <table aria-label="Documents to pay" className="w-full border-collapse text-sm">
      <thead>
        <tr className="border-b border-line text-left text-muted">
          <th className="px-2 py-1.5 font-medium">Document</th>
          <th className="px-2 py-1.5 font-medium">Date</th>
          <th className="px-2 py-1.5 text-right font-medium">Total</th>
          <th className="px-2 py-1.5 text-right font-medium">Paid</th>
          <th className="px-2 py-1.5 text-right font-medium">Balance</th>
          <th className="w-56 px-2 py-1.5 font-medium">Pay now</th>
          <th className="px-2 py-1.5">
            <span className="sr-only">Fill</span>
          </th>
        </tr>
      </thead>
      <tbody>
        {p.documents.map((d, i) => {
          const balance = balanceOf(d);
          const above = p.amounts[i] > balance;
          return (
            <tr key={d.id} className="border-b border-line align-top">
              <td className="px-2 py-1.5">
                {documentName(d)}
                {d.offset && <span className="ml-2 rounded border border-line px-1 text-xs text-muted">Offset</span>}
              </td>
              <td className="px-2 py-1.5 tabular-nums">{formatDateText(d.issueDate)}</td>
              <td className="px-2 py-1.5 text-right tabular-nums">{formatScreenMoney(d.open)}</td>
              <td className="px-2 py-1.5 text-right tabular-nums">{formatScreenMoney(d.paid)}</td>
              <td className="px-2 py-1.5 text-right tabular-nums">{formatScreenMoney(balance)}</td>
              <td className="px-2 py-1">
                <MoneyField
                  id={`pay-${d.id}`}
                  label={`Pay now on ${documentName(d)}`}
                  labelHidden
                  value={p.amounts[i]}
                  error={above ? ABOVE_BALANCE : null}
                  onChange={(value, invalid) => p.onChange(i, value, invalid)}
                />
              </td>
              <td className="px-2 py-1">
                <button
                  type="button"
                  className="btn py-1 text-sm"
                  aria-label={`Pay all of ${documentName(d)}`}
                  onClick={() => p.onChange(i, balance, false)}
                >
                  Full
                </button>
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

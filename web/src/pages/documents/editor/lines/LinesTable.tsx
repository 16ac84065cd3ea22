// The lines table: its head with the columns the document type and its taxes ask for, and a
// row for each line drawn so far with what the row shows worked out here (name, notes, net,
// owner marks, stock after the document, taxes).
import { Fragment, type RefObject } from "react";
import { formatQty, qtyAmount, type Quantity } from "../../../../data/qty";
import type { LineTotals } from "../../model/documentTotals";
import type { DraftLine, OfferedTax } from "../../model/draftModel";
import type { LineStock, OwnerLot } from "../../queries";
import type { EditorConfig, EditorSession, FollowedLines } from "../editorSession";
import { joinMarks, LineRow, type RowActions } from "./LineRow";
import { ownerMarks } from "./lineRules";
import { firstLine, stockTone, TONE_CLASS } from "./lineText";
import type { useLineDrag } from "./useLineDrag";

export function LinesTable(p: {
  config: EditorConfig;
  lines: DraftLine[];
  // How many rows are drawn so far.
  drawn: number;
  totals: LineTotals[];
  owners: Record<string, OwnerLot[]> | undefined;
  stock: Record<string, LineStock> | undefined;
  // The stock of each product after the document, with the quantities being typed.
  after: Record<string, Quantity>;
  live: Record<string, Quantity | null>;
  lineDiscounts: boolean;
  itemTaxes: OfferedTax[];
  drag: ReturnType<typeof useLineDrag>;
  act: RefObject<RowActions | null>;
  // Lines that follow their source: their limits and the host's picks under each.
  followed?: FollowedLines | null;
  change?: EditorSession["change"];
}) {
  const { config, lines, drawn, totals, live, after, lineDiscounts, drag } = p;
  const taxColumn = p.itemTaxes.length > 0;
  return (
    // The table paints as a layer of its own (paint containment, its own stacking context),
    // so a change elsewhere on the page, such as a total being typed, leaves its paint be.
    <div className="relative z-0 overflow-x-auto rounded-md border border-line [contain:paint]">
      <table className="w-full text-sm" aria-label="Lines">
        <thead className="text-left text-xs text-muted">
          <tr className="border-b border-line">
            <th className="w-8 px-2 py-1.5">#</th>
            <th className="px-2 py-1.5">Item</th>
            {config.stockColumn && <th className="px-2 py-1.5 text-right">Stock</th>}
            <th className="px-2 py-1.5">Qty</th>
            <th className="px-2 py-1.5">Rate</th>
            {lineDiscounts && <th className="px-2 py-1.5">Disc.</th>}
            {taxColumn && <th className="px-2 py-1.5">Tax</th>}
            <th className="px-2 py-1.5 text-right">Amount</th>
            <th className="px-2 py-1.5">
              <span className="sr-only">Line actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {(drawn < lines.length ? lines.slice(0, drawn) : lines).map((line, index) => {
            const name = firstLine(line);
            const figures = totals[index];
            const net = figures ? figures.amount - figures.discount : 0;
            const list = line.listRate;
            const struck = !!line.productId && list !== undefined && net < qtyAmount(list, line.qty);
            const lots = line.productId ? p.owners?.[line.productId] : undefined;
            const marks =
              lots && !line.service && line.qty > 0 ? ownerMarks(lots, live[line.key] ?? line.qty, config.priceKey === "buyRate") : [];
            const st = line.productId ? p.stock?.[line.productId] : undefined;
            const left = line.productId ? after[line.productId] : undefined;
            const notes = [line.code, ...lineNoteLines(line), ...(line.serialNames ?? [])].filter(Boolean);
            const below = p.followed && p.change ? p.followed.below(line, p.change) : null;
            return (
              <Fragment key={line.key}>
                <LineRow
                  act={p.act}
                  line={line}
                  index={index}
                  name={name}
                  notes={notes.join(" | ")}
                  net={net}
                  struck={struck}
                  marks={joinMarks(marks)}
                  stockColumn={config.stockColumn}
                  stockText={left !== undefined && st ? `${formatQty(left)} ${st.unit ?? ""}`.trim() : ""}
                  stockClass={left !== undefined && st ? TONE_CLASS[stockTone(left, st.minStock)] : ""}
                  discountCell={lineDiscounts ? config.priceKey === "saleRate" : null}
                  taxNames={
                    taxColumn
                      ? p.itemTaxes
                          .filter((t) => line.taxIds.includes(t.id))
                          .map((t) => t.name)
                          .join(", ")
                      : null
                  }
                  dragStyle={drag.rowStyle(index)}
                  markBefore={drag.markBefore(index)}
                  markAfter={drag.markAfterLast && index === lines.length - 1}
                  qtyHint={p.followed?.qtyHint(line) ?? null}
                  qtyError={p.followed?.qtyError(line) ?? null}
                />
                {below && (
                  <tr className="border-b border-line last:border-0">
                    <td />
                    <td colSpan={99} className="px-2 pb-2">
                      {below}
                    </td>
                  </tr>
                )}
              </Fragment>
            );
          })}
        </tbody>
      </table>
      {lines.length === 0 && <p className="px-2 py-6 text-center text-sm text-muted">No items yet. Add the first item.</p>}
    </div>
  );
}

function lineNoteLines(line: DraftLine): string[] {
  const note = line.part ? (line.part.note ?? "") : line.description.split("\n").slice(1).join("\n");
  return note
    .split("\n")
    .map((t) => t.trim())
    .filter(Boolean);
}

// /expenses/partners/:id: a partner's account grouped by month, newest first, with each
// month's net; each line shows its kind, reference, note and a mark when it has a slip
// photo, and an expense line opens its expense. "Add Entry" records the kinds the user may:
// expenses paid by or charged to the partner, money paid to or received from them.
import { useNavigate, useParams } from "@tanstack/react-router";
import { Camera, Plus } from "lucide-react";
import { useState } from "react";
import { formatDateText } from "../../data/displayFormat";
import { LoadError } from "../../shell/kit/listPieces";
import { useAccess } from "../../shell/StaffSession";
import { errorText, messageText } from "../../strings/messages";
import { balanceSentence, sourcePath } from "../partners/public";
import { AddEntryDialog } from "./AddEntryDialog";
import { ExpenseTabs } from "./ExpenseTabs";
import { accountMonths, entryKinds, LINE_KIND_TEXT, money } from "./expenseRules";
import { useExpensePartnerPage } from "./queries";

export default function ExpensePartnerPage() {
  const { id } = useParams({ strict: false }) as { id: string };
  const navigate = useNavigate();
  const access = useAccess();
  const page = useExpensePartnerPage(id);
  const [adding, setAdding] = useState(false);

  if (page.isError) return <LoadError error={page.error} onRetry={() => void page.refetch()} />;
  if (page.isSuccess && page.data === null) return <p role="alert">{messageText("partner.not_found")}</p>;
  const data = page.data;
  if (!data) return null;

  const kinds = data.partner.archived ? [] : entryKinds((p) => access.can(p));
  const months = accountMonths(data.account.lines);
  return (
    <section aria-label={data.partner.name} className="flex h-full flex-col">
      <ExpenseTabs current="partners" />
      <header className="flex flex-wrap items-center gap-2 p-3">
        <div className="min-w-0 flex-1">
          <h2 className="truncate text-lg font-semibold" title={data.partner.name}>
            {data.partner.name}
          </h2>
          <p className="text-sm">{data.partner.archived ? "Archived" : balanceSentence(data.partner.name, data.account.balance)}</p>
        </div>
        {kinds.length > 0 && (
          <button type="button" className="btn-primary inline-flex items-center gap-1" onClick={() => setAdding(true)}>
            <Plus aria-hidden className="size-4" />
            Add Entry
          </button>
        )}
      </header>
      <div className="min-h-0 flex-1 overflow-auto px-3 pb-3">
        {months.length === 0 && <p className="text-muted">No entries yet.</p>}
        {months.map((m) => (
          <table key={m.month} aria-label={m.label} className="mb-3 w-full table-fixed text-sm">
            <thead>
              <tr className="border-b border-line text-left">
                <th className="py-1 font-semibold" colSpan={4}>
                  {m.label}
                </th>
                <th className="w-40 py-1 text-right font-semibold tabular-nums">{`Net ${money(m.net)}`}</th>
              </tr>
            </thead>
            <tbody>
              {m.lines.map((l, i) => {
                const path = sourcePath(l);
                return (
                  <tr
                    key={`${l.sourceId}:${i}`}
                    className={`border-b border-line ${path ? "cursor-pointer hover:bg-hover" : ""}`}
                    onClick={() => path && void navigate({ to: path })}
                  >
                    <td className="w-28 py-1">{formatDateText(l.on)}</td>
                    <td className="w-44 truncate py-1">{LINE_KIND_TEXT[l.kind] ?? l.kind}</td>
                    <td className="w-28 truncate py-1">{l.ref ?? ""}</td>
                    <td className="truncate py-1" title={l.text}>
                      {l.slipUri && <Camera aria-label="Slip photo" className="mr-1 inline size-4" />}
                      {l.text}
                    </td>
                    <td className="py-1 text-right tabular-nums">{l.dueToPartner > 0 ? `+${money(l.dueToPartner)}` : `-${money(l.owedByPartner)}`}</td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        ))}
      </div>
      <AddEntryDialog open={adding} data={data} kinds={kinds} onClose={() => setAdding(false)} onError={errorText} />
    </section>
  );
}

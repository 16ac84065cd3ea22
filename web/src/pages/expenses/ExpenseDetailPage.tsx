// /expenses/:id: one expense with its lines, partner, slip and, for a salary, the pay run
// that wrote it (such an expense is changed only by voiding its pay). Edit and delete
// (confirmed) are offered for the others.
import { useNavigate, useParams } from "@tanstack/react-router";
import { Pencil, Trash2 } from "lucide-react";
import { useState } from "react";
import { formatDateText } from "../../data/displayFormat";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { InfoRows } from "../../shell/kit/listPieces";
import { useImageUrl } from "../../shell/useImageUrl";
import { toasts } from "../../shell/toasts";
import { errorText, messageText } from "../../strings/messages";
import { money, partnerText } from "./expenseRules";
import { useExpenseDelete, useExpenseDetail } from "./queries";

export default function ExpenseDetailPage() {
  const { id } = useParams({ strict: false }) as { id: string };
  const navigate = useNavigate();
  const detail = useExpenseDetail(id);
  const remove = useExpenseDelete();
  const [asking, setAsking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const slip = useImageUrl(detail.data?.slipUri ?? null);

  if (detail.isError) return <p role="alert">{errorText(detail.error)}</p>;
  if (detail.isSuccess && detail.data === null) return <p role="alert">{messageText("expense.not_found")}</p>;
  const e = detail.data;
  if (!e) return null;

  const rows = [
    { label: "Number", value: e.number },
    { label: "Date", value: formatDateText(e.expenseDate) },
    { label: "Total", value: <strong className="tabular-nums">{money(e.total)}</strong> },
    ...(e.partner
      ? [{ label: "Partner", value: partnerText(e.partner.way, e.partner.name), onOpen: () => void navigate({ to: `/expenses/partners/${encodeURIComponent(e.partner!.partnerId)}` }) }]
      : []),
    ...(e.note ? [{ label: "Note", value: <span className="whitespace-pre-wrap">{e.note}</span> }] : []),
    ...(e.payroll
      ? [{ label: "Salary", value: `${e.payroll.workerName}, ${formatDateText(e.payroll.periodFrom)} to ${formatDateText(e.payroll.periodTo)}` }]
      : []),
  ];
  return (
    <section aria-label={`Expense ${e.number}`} className="flex h-full flex-col gap-3 overflow-auto p-3">
      <header className="flex flex-wrap items-center gap-2">
        <h2 className="min-w-0 flex-1 truncate text-lg font-semibold">{e.number}</h2>
        {e.payroll === null && (
          <>
            <button type="button" className="btn inline-flex items-center gap-1" onClick={() => void navigate({ to: `/expenses/${encodeURIComponent(e.id)}/edit` })}>
              <Pencil aria-hidden className="size-4" />
              Edit
            </button>
            <button type="button" className="btn inline-flex items-center gap-1" onClick={() => setAsking(true)}>
              <Trash2 aria-hidden className="size-4" />
              Delete
            </button>
          </>
        )}
      </header>
      {failure && (
        <p role="alert" className="rounded border border-danger px-3 py-2 text-danger">
          {failure}
        </p>
      )}
      {e.payroll && <p className="rounded border border-line px-3 py-2 text-sm">{messageText("payroll.expense_linked")}</p>}
      <InfoRows rows={rows} />
      <table aria-label="Expense lines" className="w-full max-w-3xl table-fixed text-sm">
        <thead>
          <tr className="text-left text-muted">
            <th className="w-1/3 py-1">Type</th>
            <th className="py-1">Note</th>
            <th className="w-36 py-1 text-right">Amount</th>
          </tr>
        </thead>
        <tbody>
          {e.lines.map((l) => (
            <tr key={l.id} className="border-t border-line">
              <td className="truncate py-1" title={l.categoryName}>
                {l.categoryName}
              </td>
              <td className="truncate py-1" title={l.note ?? ""}>
                {l.note ?? ""}
              </td>
              <td className="py-1 text-right tabular-nums">{money(l.amount)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {slip && <img src={slip} alt="Slip" className="max-h-72 max-w-sm self-start rounded border border-line object-contain" />}
      <ConfirmDialog
        open={asking}
        kind="delete"
        title={`Delete expense ${e.number}?`}
        text="The expense and its lines are removed."
        busy={remove.isPending}
        onCancel={() => setAsking(false)}
        onConfirm={async () => {
          setAsking(false);
          setFailure(null);
          try {
            await remove.mutateAsync({ id: e.id });
            toasts.success("Expense deleted");
            await navigate({ to: "/expenses", replace: true });
          } catch (err) {
            setFailure(errorText(err));
          }
        }}
      />
    </section>
  );
}

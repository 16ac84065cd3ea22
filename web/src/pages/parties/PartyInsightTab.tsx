// The insight tab: the party's current status (what it owes and how old that is, its credit,
// open orders and estimates, history, days to pay, top products) and its balance over the
// last weeks, months, quarters or years. The export shares the insight as a page.
import { useState } from "react";
import { todayIso } from "../../data/dates";
import { formatScreenMoney } from "../../data/displayFormat";
import { inlinePrintPictures, printPage } from "../../services/pagePrint";
import { Dialog } from "../../shell/kit/Dialog";
import { LoadError } from "../../shell/kit/listPieces";
import { MoneyField } from "../../shell/kit/NumberField";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { errorText, messageText } from "../../strings/messages";
import type { PartyKind } from "./partyKinds";
import {
  useInvoicePaper,
  usePartyCreditLimit,
  usePartyFiles,
  usePartyInsight,
  type InsightCard,
  type PartyInsight,
  type PartyRecord,
} from "./queries";

export const TREND_CHOICES = [
  { value: "week", label: "Weekly", count: 13 },
  { value: "month", label: "Monthly", count: 6 },
  { value: "quarter", label: "Quarterly", count: 4 },
  { value: "year", label: "Yearly", count: 5 },
] as const;

/** The three dues as shares of the bar, in the card's order (long overdue first). */
export function duesShares(dues: PartyInsight["insight"]["dues"]): number[] {
  const parts = [dues.longOverdue, dues.overdue, dues.upcoming].map((n) => Math.max(0, n));
  const sum = parts.reduce((a, b) => a + b, 0);
  return parts.map((n) => (sum === 0 ? 0 : n / sum));
}

/** The amount a credit limit field saves: empty is 0, an unreadable text is refused. */
export function creditLimitToSave(value: number | null, invalid: boolean): number | null {
  if (invalid) return null;
  return value ?? 0;
}

function Card({ card, children }: { card: InsightCard; children?: React.ReactNode }) {
  return (
    <section aria-label={card.title} className="flex min-w-56 flex-1 flex-col gap-1 rounded border border-line p-3">
      <h4 className="text-sm text-muted">{card.title}</h4>
      {card.value !== null && <p className="text-lg font-semibold tabular-nums">{card.value}</p>}
      {children}
      {card.lines.length > 0 && (
        <dl className="flex flex-col gap-0.5 text-sm">
          {card.lines.map((l) => (
            <div key={l.label} className="flex justify-between gap-3">
              <dt className="min-w-0 truncate text-muted" title={l.label}>
                {l.label}
              </dt>
              <dd className="whitespace-nowrap tabular-nums">{l.value}</dd>
            </div>
          ))}
        </dl>
      )}
      {card.texts.map((t) => (
        <p key={t} className={`text-sm ${card.status === "over" && t.includes("exceeded") ? "text-danger" : ""}`}>
          {t}
        </p>
      ))}
    </section>
  );
}

const BAR_TONES = ["bg-danger", "bg-danger/50", "bg-accent"];

function TrendChart({ answer }: { answer: PartyInsight }) {
  const periods = answer.trend.periods;
  if (periods.every((p) => p.balance === 0)) return <p className="p-4 text-center text-muted">No transactions to show</p>;
  const top = Math.max(1, ...periods.map((p) => Math.abs(p.balance)));
  return (
    <ol aria-label="Balance by period" className="flex h-48 items-end gap-2 px-2">
      {periods.map((p, i) => (
        <li key={p.key} className="flex min-w-0 flex-1 flex-col items-center gap-1" title={`${answer.labels[i]}: ${formatScreenMoney(p.balance)}`}>
          <span className="truncate text-xs tabular-nums">{formatScreenMoney(p.balance)}</span>
          <span
            className={`w-full rounded-t ${p.balance < 0 ? "bg-muted" : "bg-accent"}`}
            style={{ height: `${Math.max(2, (Math.abs(p.balance) / top) * 120)}px` }}
          />
          <span className="w-full truncate text-center text-xs text-muted">{answer.labels[i]}</span>
        </li>
      ))}
    </ol>
  );
}

function CreditLimitDialog({ party, onClose }: { party: PartyRecord; onClose: () => void }) {
  const [value, setValue] = useState<number | null>(party.creditLimit === 0 ? null : party.creditLimit);
  const [invalid, setInvalid] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const save = usePartyCreditLimit();
  const submit = async () => {
    const amount = creditLimitToSave(value, invalid);
    if (amount === null) {
      setError(messageText("number.invalid"));
      return;
    }
    try {
      await save.mutateAsync({ id: party.id, creditLimit: amount });
      toasts.success("Saved");
      onClose();
    } catch (e) {
      setError(errorText(e));
    }
  };
  return (
    <Dialog
      open
      title="Set Credit Limit"
      onClose={onClose}
      busy={save.isPending}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" disabled={save.isPending} onClick={() => void submit()}>
            Save
          </button>
        </>
      }
    >
      <MoneyField
        label="Credit Limit"
        value={value}
        error={error}
        onChange={(v, bad) => {
          setValue(v);
          setInvalid(bad);
          setError(null);
        }}
      />
    </Dialog>
  );
}

export function PartyInsightTab({ kind, party }: { kind: PartyKind; party: PartyRecord }) {
  const [by, setBy] = useState<(typeof TREND_CHOICES)[number]["value"]>("month");
  const count = TREND_CHOICES.find((c) => c.value === by)!.count;
  const [today] = useState(() => todayIso());
  const insight = usePartyInsight(kind, party.id, today, by, count);
  const files = usePartyFiles();
  const paper = useInvoicePaper();
  const canManage = useAccess().can("clients.manage");
  const [settingLimit, setSettingLimit] = useState(false);

  if (insight.isError) return <LoadError error={insight.error} onRetry={() => void insight.refetch()} />;
  const answer = insight.data;
  if (!answer) return null;
  const share = async () => {
    try {
      const file = await files.insight(kind, party.id, today, by, count);
      await printPage(await inlinePrintPictures(file.html), { paper, copies: 1, silent: false, printer: null });
    } catch (e) {
      toasts.error(errorText(e));
    }
  };
  const cards = answer.figures.filter((c) => c.key !== "activityTitle");
  const activity = answer.figures.find((c) => c.key === "activityTitle");
  const shares = duesShares(answer.insight.dues);

  return (
    <div className="flex flex-col gap-4 p-4">
      <header className="flex flex-wrap items-center gap-3">
        <h3 className="text-base font-semibold">Current Status</h3>
        {answer.insight.party.categoryName && <span className="rounded bg-field-off px-2 py-0.5 text-sm">{answer.insight.party.categoryName}</span>}
        <button type="button" className="btn ml-auto" onClick={() => void share()}>
          Export
        </button>
      </header>
      <div className="flex flex-wrap gap-3">
        {cards.map((c) => (
          <Card key={c.key} card={c}>
            {c.key === "receivable" && (
              <div aria-hidden className="flex h-2 w-full overflow-hidden rounded bg-field-off">
                {shares.map((s, i) => (
                  <span key={i} className={BAR_TONES[i]} style={{ width: `${s * 100}%` }} />
                ))}
              </div>
            )}
            {c.key === "credit" && canManage && (
              <button type="button" className="btn-link self-start text-sm" onClick={() => setSettingLimit(true)}>
                Set Credit Limit
              </button>
            )}
          </Card>
        ))}
      </div>
      <section aria-label={activity?.title ?? "Activity"} className="flex flex-col gap-2 rounded border border-line p-3">
        <div className="flex flex-wrap items-center gap-2">
          <h4 className="font-semibold">{activity?.title}</h4>
          <span className="ml-auto">
            <SegmentedChoice
              label="Period"
              value={by}
              options={TREND_CHOICES.map((c) => ({ value: c.value, label: c.label }))}
              onChange={(v) => setBy(v as typeof by)}
            />
          </span>
        </div>
        <TrendChart answer={answer} />
      </section>
      {settingLimit && <CreditLimitDialog party={party} onClose={() => setSettingLimit(false)} />}
    </div>
  );
}

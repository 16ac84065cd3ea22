// The small pieces every list screen shares: the empty box, the load error, placeholder
// rows, the show-more button, status chips, info rows and filter chips.
import { Inbox } from "lucide-react";
import type { ReactNode } from "react";
import catalogue from "../../strings/catalogue.json";
import { errorText } from "../../strings/messages";

const common = catalogue.ui.common;

export function EmptyBox({ title, text }: { title: string; text?: string }) {
  return (
    <div className="flex flex-col items-center gap-1 p-8 text-center text-muted">
      <Inbox aria-hidden className="size-8" />
      <p className="font-medium text-fg">{title}</p>
      {text && <p className="max-w-md text-sm">{text}</p>}
    </div>
  );
}

/** A catalogue text as an empty box: its first non-blank line is the title, the rest the text. */
export function emptyFromText(text: string, when = true): ReactNode {
  if (!when) return null;
  const lines = text
    .split("\n")
    .map((l) => l.trim())
    .filter((l) => l !== "");
  if (lines.length === 0) return null;
  const rest = lines.slice(1).join(" ");
  return <EmptyBox title={lines[0]} text={rest || undefined} />;
}

export function LoadError({ error, message, onRetry }: { error?: unknown; message?: string; onRetry?: () => void }) {
  return (
    <div role="alert" className="flex flex-col items-center gap-2 p-8 text-center">
      <p>{message ?? errorText(error)}</p>
      {onRetry && (
        <button type="button" className="btn" onClick={onRetry}>
          {common.retry}
        </button>
      )}
    </div>
  );
}

/** A failed query as a load error whose retry fetches it again; null while it has not failed. */
export function errorFromQuery(query: { error: unknown; isError: boolean; refetch: () => unknown }): ReactNode {
  if (!query.isError) return null;
  return <LoadError error={query.error} onRetry={() => void query.refetch()} />;
}

export const ROW_REM = 2.25;

export function LoadingRows() {
  return (
    <div role="status" aria-label={common.loading} className="flex flex-col">
      {Array.from({ length: 8 }, (_, i) => (
        <div key={i} style={{ height: `${ROW_REM}rem` }} className="flex items-center border-b border-line px-2">
          <div className="h-3 w-2/3 animate-pulse rounded bg-black/10" />
        </div>
      ))}
    </div>
  );
}

export function ShowMore({ label = common.showMore, busy, onClick }: { label?: string; busy?: boolean; onClick: () => void }) {
  return (
    <button type="button" className="link-btn" disabled={busy} onClick={onClick}>
      {label}
    </button>
  );
}

export type Tone = "success" | "warning" | "danger" | "neutral" | "unpaid" | "pending";

const TONES: Record<"success" | "warning" | "danger" | "neutral", string> = {
  success: "border-green-600 text-green-700",
  warning: "border-amber-500 text-amber-700",
  danger: "border-red-600 text-red-700",
  neutral: "border-line text-muted",
};

export function StatusChip({ tone, label }: { tone: Tone; label: string }) {
  const drawn = tone === "unpaid" || tone === "pending" ? "neutral" : tone;
  return (
    <span data-tone={drawn} className={`inline-block rounded border px-1.5 text-xs ${TONES[drawn]}`}>
      {label}
    </span>
  );
}

export interface InfoRow {
  label: string;
  value: ReactNode;
  onOpen?: () => void;
}

export function InfoRows({ rows }: { rows: InfoRow[] }) {
  return (
    <dl className="grid grid-cols-[10rem_1fr] gap-x-3 gap-y-1">
      {rows.map((r) => (
        <div key={r.label} className="contents">
          <dt className="text-muted">{r.label}</dt>
          <dd>
            {r.onOpen ? (
              <button type="button" className="link-btn" onClick={r.onOpen}>
                {r.value}
              </button>
            ) : (
              r.value
            )}
          </dd>
        </div>
      ))}
    </dl>
  );
}

export function FilterChip(p: { label: string; active: boolean; onToggle: () => void; count?: number }) {
  return (
    <button
      type="button"
      aria-pressed={p.active}
      className={`rounded-full border px-2.5 py-0.5 text-sm ${p.active ? "border-accent bg-accent/10" : "border-line"}`}
      onClick={p.onToggle}
    >
      {p.label}
      {p.count !== undefined && <span className="ml-1 tabular-nums text-muted">{p.count}</span>}
    </button>
  );
}

/** The height of a table that shows at most `most` of its `rows` inside a card. */
export function tableBoxHeight(rows: number, most: number, footer = false): string {
  return `${(Math.max(1, Math.min(rows, most)) + 1 + (footer ? 1 : 0)) * ROW_REM}rem`;
}

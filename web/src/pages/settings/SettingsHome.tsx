// /settings: the account card, a search over every setting, and the rows the current staff
// member may open, in five groups. Ctrl+F finds the box from anywhere; Enter opens the
// first row that matches; the arrow keys walk the rows.
import { Link, useNavigate } from "@tanstack/react-router";
import { ChevronRight, UserRound } from "lucide-react";
import { useRef, useState, type KeyboardEvent } from "react";
import { pageStorage } from "../../services/pageStorage";
import { useAccount } from "../account/public";
import { useAccess, useStaffSession } from "../../shell/StaffSession";
import { SearchField } from "../../shell/kit/TextField";
import { needOfPath } from "../../shell/routes/routeNeeds";
import { hasPage, useRouteTable } from "../../shell/routes/routeTableContext";
import { useAppKey } from "../../shell/useShortcut";
import { useAppOrganization } from "./queries";
import { FieldsDialog, ThemeDialog } from "./SettingsHomeDialogs";
import {
  accountCard,
  GROUP_HEADINGS,
  SETTINGS_ROWS,
  visibleRows,
  type SettingsRow,
} from "./settingsRows";

// This PC's terminal type, kept with the page's preferences ("touch", else an ordinary PC).
const TERMINAL_KEY = "vorn-pos.terminal-type";

export const NO_MATCH = "No settings match your search.";

const ROLE_NAMES: Record<string, string> = {
  owner: "Owner",
  manager: "Manager",
  cashier: "Cashier",
  accountant: "Accountant",
};

function AccountCard() {
  const table = useRouteTable();
  const session = useStaffSession();
  const organization = useAppOrganization();
  // The signed-in account's name and e-mail; signed out, the card offers signing in.
  const { account } = useAccount();
  const card = accountCard({ name: account?.account?.name ?? null, email: account?.account?.email ?? null });
  const staff = session?.mode && session.active && session.active.role !== "owner" ? session.active : null;
  const shopName = typeof organization.data?.name === "string" ? organization.data.name : "";
  const body = (
    <>
      <span
        aria-hidden
        className="flex size-11 shrink-0 items-center justify-center rounded-full bg-accent text-lg font-semibold text-on-accent"
      >
        {card.initials || <UserRound className="size-5" />}
      </span>
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="truncate font-semibold">{card.name}</span>
        <span className="truncate text-sm text-muted">{card.email}</span>
      </span>
      {staff && (
        <span className="shrink-0 rounded-full border border-line px-2.5 py-0.5 text-xs">
          {ROLE_NAMES[staff.role] ?? staff.role} · {shopName}
        </span>
      )}
    </>
  );
  const look = "flex items-center gap-3 rounded-lg border border-line bg-panel p-3";
  return hasPage(table, "/account") ? (
    <Link to="/account" className={`${look} hover:bg-black/5 dark:hover:bg-white/10`}>
      {body}
    </Link>
  ) : (
    <div className={look}>{body}</div>
  );
}

function RowButton({ row, onOpen }: { row: SettingsRow; onOpen: (r: SettingsRow) => void }) {
  const Icon = row.icon;
  return (
    <li>
      <button
        type="button"
        data-settings-row
        aria-label={row.title}
        aria-describedby={`settings-row-${row.id}-hint`}
        className="flex w-full items-center gap-3 rounded-md px-3 py-2.5 text-left hover:bg-black/5 dark:hover:bg-white/10 focus-visible:bg-black/5 dark:focus-visible:bg-white/10 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-accent/40"
        onClick={() => onOpen(row)}
      >
        <Icon aria-hidden className="size-5 shrink-0 text-muted" />
        <span className="flex min-w-0 flex-1 flex-col">
          <span className="truncate text-sm font-medium">{row.title}</span>
          <span id={`settings-row-${row.id}-hint`} className="truncate text-xs text-muted">
            {row.hint}
          </span>
        </span>
        <ChevronRight aria-hidden className="size-4 shrink-0 text-muted" />
      </button>
    </li>
  );
}

// Up and Down move the focus from row to row.
function walkRows(e: KeyboardEvent<HTMLElement>) {
  if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
  const rows = [...e.currentTarget.querySelectorAll<HTMLElement>("[data-settings-row]")];
  if (rows.length === 0) return;
  const at = rows.indexOf(document.activeElement as HTMLElement);
  const next = e.key === "ArrowDown" ? Math.min(at + 1, rows.length - 1) : at <= 0 ? 0 : at - 1;
  e.preventDefault();
  rows[next].focus();
}

export default function SettingsHome() {
  const table = useRouteTable();
  const access = useAccess();
  const navigate = useNavigate();
  const [search, setSearch] = useState("");
  const [dialog, setDialog] = useState<"theme" | "fields" | null>(null);
  const searchBox = useRef<HTMLInputElement>(null);

  useAppKey(
    "Ctrl+F",
    () => {
      searchBox.current?.focus();
      searchBox.current?.select();
    },
    { inFields: true },
  );

  const available = (route: string) => hasPage(table, route);
  const rows = visibleRows(SETTINGS_ROWS, {
    search,
    available,
    mayOpen: (route) => access.allows(needOfPath(route, table)),
    manage: access.can("settings.manage"),
    touch: pageStorage.getItem(TERMINAL_KEY) === "touch",
  });

  const open = (row: SettingsRow) => {
    if (row.id === "theme") setDialog("theme");
    else if (row.route === null) setDialog("fields");
    else void navigate({ to: row.route });
  };

  const searching = search.trim() !== "";
  const groups = searching
    ? [{ heading: null, rows }]
    : Object.entries(GROUP_HEADINGS)
        .map(([group, heading]) => ({ heading, rows: rows.filter((r) => r.group === group) }))
        .filter((g) => g.rows.length > 0);

  return (
    <section aria-label="Settings" className="mx-auto flex max-w-3xl flex-col gap-4 p-4" onKeyDown={walkRows}>
      <AccountCard />
      <SearchField
        label="Search settings"
        placeholder="Search settings"
        value={search}
        onChange={setSearch}
        inputRef={searchBox}
        onKeyDown={(e) => {
          if (e.key === "Enter" && rows[0]) {
            e.preventDefault();
            open(rows[0]);
          }
        }}
      />
      {rows.length === 0 ? (
        <p className="py-8 text-center text-muted">{NO_MATCH}</p>
      ) : (
        groups.map((g) => (
          <section key={g.heading ?? "found"} aria-label={g.heading ?? "Found settings"} className="rounded-lg border border-line bg-panel p-1">
            {g.heading && <h2 className="px-3 pb-1 pt-2 text-xs font-semibold tracking-wide text-muted">{g.heading}</h2>}
            <ul>
              {g.rows.map((r) => (
                <RowButton key={r.id} row={r} onOpen={open} />
              ))}
            </ul>
          </section>
        ))
      )}
      <ThemeDialog open={dialog === "theme"} onClose={() => setDialog(null)} />
      <FieldsDialog open={dialog === "fields"} available={available} onClose={() => setDialog(null)} />
    </section>
  );
}

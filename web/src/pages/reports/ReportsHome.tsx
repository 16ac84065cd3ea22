// /reports: every report the user may open, in the catalogue's groups, with a search
// (focused on opening) that Arrow Down and Arrow Up walk through and Enter opens.
import { useNavigate } from "@tanstack/react-router";
import { FileBarChart } from "lucide-react";
import { useMemo, useState } from "react";
import { useAccess } from "../../shell/StaffSession";
import { needOfPath } from "../../shell/routes/routeNeeds";
import { useRouteTable } from "../../shell/routes/routeTableContext";
import { SearchField } from "../../shell/kit/TextField";
import { groupTitle } from "./reportCatalogue";
import { homeGroups, matchesSearch } from "./reportsHome";

export default function ReportsHome() {
  const navigate = useNavigate();
  const table = useRouteTable();
  const access = useAccess();
  const [search, setSearch] = useState("");
  const [highlight, setHighlight] = useState(0);

  const groups = useMemo(() => {
    const titled = table.titles.map((t) => ({ path: t.pattern, title: t.value }));
    return homeGroups(titled, (route) => access.allows(needOfPath(route, table)));
  }, [table, access]);
  const shown = groups
    .map((g) => ({ ...g, entries: g.entries.filter((e) => matchesSearch(e.label, search)) }))
    .filter((g) => g.entries.length > 0);
  const flat = shown.flatMap((g) => g.entries);
  const at = flat.length === 0 ? -1 : Math.min(highlight, flat.length - 1);
  const open = (route: string) => void navigate({ to: route });

  return (
    <section aria-label="Reports" className="flex h-full flex-col gap-3 overflow-auto p-4">
      <h1 className="text-lg font-semibold">Reports</h1>
      <div
        className="w-80"
        onKeyDown={(e) => {
          if (flat.length === 0) return;
          if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            const step = e.key === "ArrowDown" ? 1 : -1;
            setHighlight((at + step + flat.length) % flat.length);
          } else if (e.key === "Enter" && at >= 0) {
            e.preventDefault();
            open(flat[at].route);
          }
        }}
      >
        <SearchField
          label="Search reports"
          placeholder="Search reports"
          value={search}
          autoFocus
          onChange={(text) => {
            setSearch(text);
            setHighlight(0);
          }}
        />
      </div>
      {flat.length === 0 && <p className="text-muted">No reports match.</p>}
      <div className="grid grid-cols-[repeat(auto-fill,minmax(16rem,1fr))] gap-4">
        {shown.map((g) => (
          <section key={g.group} aria-label={groupTitle(g.group)} className="flex flex-col gap-1">
            <h2 className="text-sm font-semibold text-muted">{groupTitle(g.group)}</h2>
            <ul className="flex flex-col">
              {g.entries.map((e) => {
                const active = flat[at]?.route === e.route;
                return (
                  <li key={e.route}>
                    <button
                      type="button"
                      aria-current={active ? "true" : undefined}
                      className={`flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-field-off ${active ? "bg-field-off font-medium" : ""}`}
                      onClick={() => open(e.route)}
                    >
                      <FileBarChart aria-hidden className="size-4 shrink-0 text-muted" />
                      {e.label}
                    </button>
                  </li>
                );
              })}
            </ul>
          </section>
        ))}
      </div>
    </section>
  );
}

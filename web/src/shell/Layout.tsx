// The frame every screen lives in once the data is open: the title bar, the sidebar built
// from the menu, the header with the page title, the back button and the header slot, the
// notices, and the page.
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Link, Outlet, useRouter, useRouterState } from "@tanstack/react-router";
import { ArrowLeft, ChevronDown, PanelLeft } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { Toaster } from "sonner";
import { RepairScanner } from "../pages/repairs/public";
import { SyncSetup } from "../pages/sync/public";
import { CustomerDisplayBridge } from "./CustomerDisplayBridge";
import { GoToPalette } from "./GoToPalette";
import { HeaderSlotContext } from "./headerSlot";
import { hasEarlierEntry } from "./historyDepth";
import { NoAccessPage } from "./NoAccessPage";
import { NoticesBar } from "./noticesBar";
import { paletteEntries } from "./paletteEntries";
import { useShopSettings } from "./queries";
import { isGroup, visibleMenu, type MenuEntry, type MenuFilter, type MenuGroup } from "./routes/menu";
import { needOfPath, patternMatches, titleOfPath } from "./routes/routeNeeds";
import type { RouteTable } from "./routes/routeTable";
import { RouteTableContext } from "./routes/routeTableContext";
import { useAccess } from "./StaffSession";
import { TitleBar, useFullScreen } from "./TitleBar";

// The theme the root element is drawn in now ("dark" or "light"), followed as it changes.
function useDrawnTheme(): "dark" | "light" {
  const read = (): "dark" | "light" => (document.documentElement.classList.contains("dark") ? "dark" : "light");
  const [theme, setTheme] = useState(read);
  useEffect(() => {
    const watch = new MutationObserver(() => setTheme(read()));
    watch.observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
    return () => watch.disconnect();
  }, []);
  return theme;
}

// A group of the sidebar collapsed to icons: its icon opens a menu to its right, titled
// with the group's label; choosing a leaf navigates.
function CollapsedGroup({ group, path }: { group: MenuGroup; path: string }) {
  const router = useRouter();
  const holdsActive = group.children.some((c) => c.route === path);
  return (
    <li>
      <DropdownMenu.Root modal={false}>
        <DropdownMenu.Trigger asChild>
          <button
            type="button"
            className={`nav-item w-full ${holdsActive ? "nav-holds-active" : ""}`}
            title={group.label}
          >
            <group.icon aria-hidden className="size-4 shrink-0" />
            {/* The menu is named by its trigger: the label is its text. */}
            <span className="sr-only">{group.label}</span>
          </button>
        </DropdownMenu.Trigger>
        <DropdownMenu.Portal>
          <DropdownMenu.Content side="right" align="start" sideOffset={6} className="nav-menu" aria-label={group.label}>
            <DropdownMenu.Label className="px-3 pb-1 pt-1.5 text-xs font-semibold uppercase text-muted">
              {group.label}
            </DropdownMenu.Label>
            {group.children.map((leaf) => (
              <DropdownMenu.Item
                key={leaf.id}
                className={`nav-menu-item ${leaf.route === path ? "nav-active" : ""}`}
                onSelect={() => void router.navigate({ to: leaf.route })}
              >
                {leaf.label}
              </DropdownMenu.Item>
            ))}
          </DropdownMenu.Content>
        </DropdownMenu.Portal>
      </DropdownMenu.Root>
    </li>
  );
}

function SidebarEntry({ entry, path, open }: { entry: MenuEntry; path: string; open: boolean }) {
  const [expanded, setExpanded] = useState(() => isGroup(entry) && entry.children.some((c) => c.route === path));
  if (!isGroup(entry)) {
    const active = entry.route === path;
    return (
      <li>
        <Link
          to={entry.route}
          className={`nav-item ${active ? "nav-active" : ""}`}
          aria-current={active ? "page" : undefined}
          title={open ? undefined : entry.label}
        >
          <entry.icon aria-hidden className="size-4 shrink-0" />
          <span className={open ? "truncate" : "sr-only"}>{entry.label}</span>
        </Link>
      </li>
    );
  }
  if (!open) return <CollapsedGroup group={entry} path={path} />;
  return (
    <li>
      <button type="button" className="nav-item w-full" aria-expanded={expanded} onClick={() => setExpanded((x) => !x)}>
        <entry.icon aria-hidden className="size-4 shrink-0" />
        <span className="flex-1 truncate text-left">{entry.label}</span>
        <ChevronDown aria-hidden className={`size-3 shrink-0 transition-transform ${expanded ? "rotate-180" : ""}`} />
      </button>
      {expanded && (
        <ul className="ml-4 border-l border-line pl-1">
          {entry.children.map((c) => (
            <SidebarEntry key={c.id} entry={c} path={path} open={open} />
          ))}
        </ul>
      )}
    </li>
  );
}

function Sidebar({ filter, path, open }: { filter: MenuFilter; path: string; open: boolean }) {
  const sections = visibleMenu(filter);
  const all = sections.flatMap((s) => s.entries);
  const settings = all.filter((e) => e.id === "settings");
  return (
    <nav aria-label="Menu" className={`sidebar relative flex flex-col ${open ? "w-[17rem]" : "w-12"}`}>
      <div className="relative flex-1 overflow-y-auto overflow-x-hidden py-1">
        {sections.map((section, i) => {
          const entries = section.entries.filter((e) => e.id !== "settings");
          if (entries.length === 0) return null;
          return (
            <div key={section.label ?? `s${i}`} className="py-1">
              {section.label && open && <p className="px-3 pb-0.5 text-xs uppercase text-muted">{section.label}</p>}
              <ul className="flex flex-col gap-px px-1">
                {entries.map((e) => (
                  <SidebarEntry key={e.id} entry={e} path={path} open={open} />
                ))}
              </ul>
            </div>
          );
        })}
      </div>
      <ul className="border-t border-line p-1">
        {settings.map((e) => (
          <SidebarEntry key={e.id} entry={e} path={path} open={open} />
        ))}
      </ul>
    </nav>
  );
}

export function Layout({ table }: { table: RouteTable }) {
  const access = useAccess();
  const router = useRouter();
  const settings = useShopSettings();
  const path = useRouterState({ select: (s) => s.location.pathname });
  const [sidebarOpen, setSidebarOpen] = useState(false);
  const [slot, setSlot] = useState<HTMLElement | null>(null);
  const [full, toggleFull] = useFullScreen();
  // The pages' one scroller: each page opens at its top.
  const scroller = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    scroller.current?.scrollTo?.({ top: 0, left: 0 });
  }, [path]);

  // Repairs and CCTV appear once the shop turns them on and the user may create sales.
  const filter: MenuFilter = {
    repairs: settings.data?.repairsEnabled === true,
    cctv: settings.data?.cctvEnabled === true,
    salesCreate: access.can("sales.create"),
  };
  const hasRoute = useMemo(() => {
    const paths = new Set(table.routes.map((r) => r.path));
    return (p: string) => paths.has(p);
  }, [table]);
  const entries = useMemo(
    () =>
      paletteEntries(
        filter,
        hasRoute,
        table.titles.map((t) => ({ path: t.pattern, title: t.value })),
      ),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [table, hasRoute, filter.repairs, filter.cctv, filter.salesCreate],
  );

  // Keys read outside the registry: they do not stop registry bindings.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && e.key === "b") {
        e.preventDefault();
        setSidebarOpen((o) => !o);
      } else if (e.key === "F11") {
        e.preventDefault();
        toggleFull();
      } else if (e.key === "Escape" && document.fullscreenElement) {
        void document.exitFullscreen().catch(() => undefined);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggleFull]);

  const segments = path.split("/").filter(Boolean);
  const parent = "/" + segments.slice(0, -1).join("/");
  // Back one step when this page's history has an earlier entry; else up to the parent.
  const goBack = () => {
    if (hasEarlierEntry(router.history)) router.history.back();
    else void router.navigate({ to: parent });
  };
  const known = table.routes.some((r) => patternMatches(r.path, path));
  const title = known ? (titleOfPath(path, table.titles) ?? "Page not found") : "Page not found";
  const allowed = access.allows(needOfPath(path, table));

  return (
    // Positioned and clipped: nothing drawn inside (the collapsed menu's screen-reader labels
    // among them) can stretch the window, which never scrolls as a whole.
    <div className="relative flex h-screen flex-col overflow-hidden">
      <TitleBar full={full} toggleFull={toggleFull} />
      <div className="flex min-h-0 flex-1">
        <Sidebar filter={filter} path={path} open={sidebarOpen} />
        <main className="flex min-w-0 flex-1 flex-col">
          <div className="flex h-12 shrink-0 items-center gap-2 border-b border-line px-3">
            <button
              type="button"
              className="icon-btn"
              aria-label="Toggle Sidebar"
              aria-expanded={sidebarOpen}
              onClick={() => setSidebarOpen((o) => !o)}
            >
              <PanelLeft className="size-4" aria-hidden />
            </button>
            {segments.length >= 2 && (
              <button type="button" className="icon-btn" aria-label="Back" title="Back" onClick={goBack}>
                <ArrowLeft className="size-4" aria-hidden />
              </button>
            )}
            <h1 className="min-w-0 flex-1 truncate text-lg font-semibold">{title}</h1>
            <div ref={setSlot} className="flex items-center gap-2" />
          </div>
          <NoticesBar />
          <div ref={scroller} className="relative min-h-0 flex-1 overflow-auto">
            <HeaderSlotContext.Provider value={slot}>
              <RouteTableContext.Provider value={table}>{allowed ? <Outlet /> : <NoAccessPage />}</RouteTableContext.Provider>
            </HeaderSlotContext.Provider>
          </div>
        </main>
      </div>
      <GoToPalette entries={entries} />
      <CustomerDisplayBridge />
      <SyncSetup />
      {filter.repairs && filter.salesCreate && <RepairScanner />}
      <Toaster position="bottom-center" theme={useDrawnTheme()} />
    </div>
  );
}

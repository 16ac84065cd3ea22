// The frame every screen lives in: the title bar, the sidebar built from the menu, the
// header with the page title and the header slot, the notices, and the page.
import { Link, Outlet, useRouter, useRouterState } from "@tanstack/react-router";
import { ArrowLeft, ChevronDown, Maximize, Minimize, Monitor, Moon, PanelLeft, Sun, X } from "lucide-react";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { Toaster } from "sonner";
import { closeMainWindow } from "./closeTasks";
import { GoToPalette } from "./GoToPalette";
import { HeaderSlotContext } from "./headerSlot";
import { NoAccessPage } from "./NoAccessPage";
import { NoticesBar } from "./noticesBar";
import { paletteEntries } from "./paletteEntries";
import { isGroup, visibleMenu, type MenuEntry } from "./routes/menu";
import { needOfPath, titleOfPath } from "./routes/routeNeeds";
import type { RouteTable } from "./routes/routeTable";
import { useAccess } from "./StaffSession";
import { followSystemTheme, nextTheme, readTheme, setTheme, type Theme } from "./theme";

const THEME_NAMES: Record<Theme, string> = { system: "System", light: "Light", dark: "Dark" };

function Clock() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(timer);
  }, []);
  const day = now.toLocaleDateString(undefined, { weekday: "short", day: "numeric", month: "short" }).replace(/,/g, "");
  const time = now.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit", hour12: true });
  return (
    <time className="uppercase tabular-nums" dateTime={now.toISOString()}>
      {day} · {time}
    </time>
  );
}

export function useFullScreen(): [boolean, () => void] {
  const [full, setFull] = useState(() => document.fullscreenElement !== null);
  useEffect(() => {
    const changed = () => setFull(document.fullscreenElement !== null);
    document.addEventListener("fullscreenchange", changed);
    return () => document.removeEventListener("fullscreenchange", changed);
  }, []);
  const toggle = () => {
    if (document.fullscreenElement) void document.exitFullscreen().catch(() => undefined);
    else void document.documentElement.requestFullscreen?.().catch(() => undefined);
  };
  return [full, toggle];
}

export function TitleBar({ full, toggleFull }: { full: boolean; toggleFull: () => void }) {
  const [theme, setThemeState] = useState<Theme>(readTheme);
  useEffect(() => followSystemTheme(() => theme), [theme]);
  if (full) return null;
  const ThemeIcon = theme === "dark" ? Moon : theme === "light" ? Sun : Monitor;
  return (
    <header className="titlebar flex h-[2.125rem] items-center justify-between px-3 text-sm">
      <span className="flex items-center gap-2 font-semibold">
        <img src="/favicon.png" alt="" className="size-4" />
        VORN POS
      </span>
      <Clock />
      <span className="flex items-center gap-1">
        <button
          type="button"
          className="icon-btn"
          aria-label={`Theme: ${THEME_NAMES[theme]}`}
          title={`Theme: ${THEME_NAMES[theme]}`}
          onClick={() => {
            const next = nextTheme(theme);
            setTheme(next);
            setThemeState(next);
          }}
        >
          <ThemeIcon className="size-4" aria-hidden />
        </button>
        <button type="button" className="icon-btn" aria-label="Full screen" title="Full screen" onClick={toggleFull}>
          {full ? <Minimize className="size-4" aria-hidden /> : <Maximize className="size-4" aria-hidden />}
        </button>
        <button type="button" className="icon-btn" aria-label="Close" title="Close" onClick={() => void closeMainWindow()}>
          <X className="size-4" aria-hidden />
        </button>
      </span>
    </header>
  );
}

// The frame of the full-window screens shown instead of the layout (the data gate): the
// title bar, the notices, and a dark area below.
export function GateFrame({ children }: { children: ReactNode }) {
  const [full, toggleFull] = useFullScreen();
  return (
    <div className="flex h-screen flex-col">
      <TitleBar full={full} toggleFull={toggleFull} />
      <NoticesBar />
      <div className="dark gate-frame flex min-h-0 flex-1 flex-col bg-[#0b0f14] text-white">{children}</div>
    </div>
  );
}

function SidebarEntry({ entry, path, open }: { entry: MenuEntry; path: string; open: boolean }) {
  const active = !isGroup(entry) && entry.route === path;
  const [expanded, setExpanded] = useState(() => isGroup(entry) && entry.children.some((c) => c.route === path));
  if (!isGroup(entry)) {
    return (
      <li>
        <Link
          to={entry.route}
          className={`nav-item ${active ? "nav-active" : ""}`}
          aria-current={active ? "page" : undefined}
          title={open ? undefined : entry.label}
        >
          <entry.icon aria-hidden className="size-4 shrink-0" />
          <span className={open ? "" : "sr-only"}>{entry.label}</span>
        </Link>
      </li>
    );
  }
  return (
    <li>
      <button
        type="button"
        className="nav-item w-full"
        aria-expanded={expanded}
        onClick={() => setExpanded((x) => !x)}
        title={open ? undefined : entry.label}
      >
        <entry.icon aria-hidden className="size-4 shrink-0" />
        <span className={open ? "flex-1 text-left" : "sr-only"}>{entry.label}</span>
        {open && <ChevronDown aria-hidden className={`size-3 ${expanded ? "rotate-180" : ""}`} />}
      </button>
      {expanded && (
        <ul className={open ? "ml-4" : ""}>
          {entry.children.map((c) => (
            <SidebarEntry key={c.id} entry={c} path={path} open={open} />
          ))}
        </ul>
      )}
    </li>
  );
}

export function Layout({ table }: { table: RouteTable }) {
  const access = useAccess();
  const router = useRouter();
  const path = useRouterState({ select: (s) => s.location.pathname });
  const [sidebarOpen, setSidebarOpen] = useState(false);
  const [slot, setSlot] = useState<HTMLElement | null>(null);
  const [full, toggleFull] = useFullScreen();

  const hasRoute = useMemo(() => {
    const paths = new Set(table.routes.map((r) => r.path));
    return (p: string) => paths.has(p);
  }, [table]);
  // Repairs and CCTV are switched on in the shop's settings, which arrive with their
  // pages; until then both groups stay hidden.
  const filter = { repairs: false, cctv: false, salesCreate: access.can("sales.create") };
  const sections = visibleMenu(filter, hasRoute);
  const entries = useMemo(
    () =>
      paletteEntries(
        filter,
        hasRoute,
        table.titles.map((t) => ({ path: t.pattern, title: t.value })),
      ),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [table, hasRoute, filter.salesCreate],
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
  const goBack = () => {
    if (window.history.length > 1 && router.history.canGoBack()) router.history.back();
    else void router.navigate({ to: parent });
  };
  const known = table.routes.some((r) => matchesRoute(r.path, path));
  const title = titleOfPath(path, table.titles) ?? "Page not found";
  const allowed = access.allows(needOfPath(path, table));

  return (
    <div className="flex h-screen flex-col">
      <TitleBar full={full} toggleFull={toggleFull} />
      <div className="flex min-h-0 flex-1">
        <nav aria-label="Menu" className={`sidebar flex flex-col ${sidebarOpen ? "w-[17rem]" : "w-12"}`}>
          <div className="flex-1 overflow-y-auto">
            {sections
              .filter((s) => !s.entries.some((e) => e.id === "settings") || s.entries.length > 1)
              .map((section, i) => (
                <div key={section.label ?? `s${i}`} className="py-1">
                  {section.label && sidebarOpen && <p className="px-3 text-xs uppercase text-muted">{section.label}</p>}
                  <ul>
                    {section.entries
                      .filter((e) => e.id !== "settings")
                      .map((e) => (
                        <SidebarEntry key={e.id} entry={e} path={path} open={sidebarOpen} />
                      ))}
                  </ul>
                </div>
              ))}
          </div>
          <ul className="border-t border-line py-1">
            {sections
              .flatMap((s) => s.entries)
              .filter((e) => e.id === "settings")
              .map((e) => (
                <SidebarEntry key={e.id} entry={e} path={path} open={sidebarOpen} />
              ))}
          </ul>
        </nav>
        <main className="flex min-w-0 flex-1 flex-col">
          <div className="flex h-12 items-center gap-2 border-b border-line px-3">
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
              <button type="button" className="icon-btn" aria-label="Back" onClick={goBack}>
                <ArrowLeft className="size-4" aria-hidden />
              </button>
            )}
            <h1 className="flex-1 truncate text-lg font-semibold">{known ? title : "Page not found"}</h1>
            <div ref={setSlot} className="flex items-center gap-2" />
          </div>
          <NoticesBar />
          <div className="min-h-0 flex-1 overflow-auto">
            <HeaderSlotContext.Provider value={slot}>{allowed ? <Outlet /> : <NoAccessPage />}</HeaderSlotContext.Provider>
          </div>
        </main>
      </div>
      <GoToPalette entries={entries} />
      <Toaster position="bottom-center" />
    </div>
  );
}

function matchesRoute(pattern: string, path: string): boolean {
  const p = pattern.split("/").filter(Boolean);
  const s = path.split("/").filter(Boolean);
  return p.length === s.length && p.every((seg, i) => seg.startsWith(":") || seg === s[i]);
}

// The title bar drawn by the page on every screen (the layout and the gate frame): the
// product mark, "VORN POS" and the version from the host, then the updater's notice; a clock;
// then the updater's pill and check button, the sync status, the theme, full screen and the window's own buttons. A press on the bar's empty area moves the window.
// "Maximize" becomes "Restore" while the window is maximised: its state is read at start
// and again after every resize. Hidden in full screen. While staff take turns at this PC the
// bar also names who is signed in, with "Switch User" to hand the PC to the next person.
import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Copy, Maximize, Minimize, Minus, Monitor, Moon, Square, Sun, UserRound, X } from "lucide-react";
import { useEffect, useState, useSyncExternalStore, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import {
  appVersion,
  minimizeWindow,
  startDraggingWindow,
  toggleMaximizeWindow,
  windowIsMaximized,
} from "../services/windowControls";
import { useDataClientIfOpen } from "../data/queryCacheHooks";
import { lockStaffSession } from "../pages/staff/queries";
import { ROLE_LABELS } from "../pages/staff/staffCatalogue";
import { errorText } from "../strings/messages";
import { closeMainWindow } from "./closeTasks";
import { useStaffSession } from "./StaffSession";
import { SyncStatusButton } from "./SyncStatusButton";
import { toasts } from "./toasts";
import { UpdaterButtons, UpdaterNotice } from "./UpdaterControls";
import { followSystemTheme, nextTheme, onThemeChosen, readTheme, setTheme, type Theme } from "./theme";

const THEME_NAMES: Record<Theme, string> = { system: "System", light: "Light", dark: "Dark" };

// Made once: each toLocale…String call with options builds a formatter of its own, which
// costs the first screen and every tick of the clock.
let clockFormats: { day: Intl.DateTimeFormat; time: Intl.DateTimeFormat } | null = null;

function Clock() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(timer);
  }, []);
  clockFormats ??= {
    day: new Intl.DateTimeFormat(undefined, { weekday: "short", day: "numeric", month: "short" }),
    time: new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit", hour12: true }),
  };
  const day = clockFormats.day.format(now).replace(/,/g, "");
  const time = clockFormats.time.format(now);
  return (
    <time className="uppercase tabular-nums" dateTime={now.toISOString()}>
      {day} · {time}
    </time>
  );
}

export function useFullScreen(): [boolean, () => void] {
  const [full, setFull] = useState(() => !!document.fullscreenElement);
  useEffect(() => {
    const changed = () => setFull(!!document.fullscreenElement);
    document.addEventListener("fullscreenchange", changed);
    return () => document.removeEventListener("fullscreenchange", changed);
  }, []);
  const toggle = () => {
    if (document.fullscreenElement) void document.exitFullscreen().catch(() => undefined);
    else void document.documentElement.requestFullscreen?.().catch(() => undefined);
  };
  return [full, toggle];
}

// Whether the window is maximised, read again after every resize.
export function useWindowMaximized(): [boolean, () => void] {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let live = true;
    const read = () => void windowIsMaximized().then((m) => live && setMaximized(m));
    read();
    window.addEventListener("resize", read);
    return () => {
      live = false;
      window.removeEventListener("resize", read);
    };
  }, []);
  const toggle = () => void toggleMaximizeWindow().then(() => windowIsMaximized().then(setMaximized));
  return [maximized, toggle];
}

// The version is the host's and does not change while the page lives.
let versionAsked: Promise<string | null> | null = null;
function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    versionAsked ??= appVersion();
    void versionAsked.then((v) => live && setVersion(v));
    return () => {
      live = false;
    };
  }, []);
  return version;
}

function BarButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className="titlebar-btn" aria-label={label} title={label} onClick={onClick}>
      {children}
    </button>
  );
}

// A press of the primary button on the bar's empty area (its text and clock included, not
// its buttons) moves the window, as a window manager's own title bar does.
function dragFromBar(e: ReactMouseEvent<HTMLElement>) {
  if (e.button !== 0 || e.defaultPrevented) return;
  if (e.target instanceof Element && e.target.closest("button, a, input, select, textarea")) return;
  // The press would otherwise select the bar's text while the window follows the pointer.
  e.preventDefault();
  void startDraggingWindow();
}

// Who is signed in, and "Switch User": the session closes and the switch-user screen takes
// over until someone enters a PIN (the owner's own resumes the owner). Offered to every
// staff session but on a staff member's own PC, where the PC belongs to that person.
function UserMenu() {
  const session = useStaffSession();
  // The gate's frame draws the title bar before the data opens: no session to hand back there.
  const client = useDataClientIfOpen();
  const user = session?.active;
  if (!client || !session || !session.mode || session.ownPc || !user) return null;
  const name = user.name?.trim() || (ROLE_LABELS[user.role] ?? user.role);
  const role = ROLE_LABELS[user.role] ?? user.role;
  const switchUser = () =>
    void lockStaffSession(client).catch((e: unknown) => {
      toasts.error(errorText(e));
    });
  return (
    <DropdownMenu.Root modal={false}>
      <DropdownMenu.Trigger asChild>
        <button
          type="button"
          className="inline-flex h-[2.125rem] max-w-56 items-center gap-1.5 px-2 hover:bg-white/10"
          aria-label={`Signed in: ${name}`}
          title={`Signed in: ${name}`}
        >
          <UserRound className="size-4 shrink-0" aria-hidden />
          <span className="min-w-0 truncate">{name}</span>
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content align="end" sideOffset={4} className="nav-menu min-w-48" aria-label="User">
          <DropdownMenu.Label className="px-3 pb-1 pt-1.5 text-sm">
            <span className="block truncate font-semibold">{name}</span>
            <span className="block text-xs text-muted">{role}</span>
          </DropdownMenu.Label>
          <DropdownMenu.Separator className="my-1 h-px bg-line" />
          <DropdownMenu.Item className="nav-menu-item" onSelect={switchUser}>
            Switch User
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export function TitleBar({ full, toggleFull }: { full: boolean; toggleFull: () => void }) {
  const theme = useSyncExternalStore(onThemeChosen, readTheme);
  const [maximized, toggleMaximized] = useWindowMaximized();
  const version = useAppVersion();
  useEffect(() => followSystemTheme(readTheme), []);
  if (full) return null;
  const ThemeIcon = theme === "dark" ? Moon : theme === "light" ? Sun : Monitor;
  return (
    <header onMouseDown={dragFromBar} className="titlebar grid h-[2.125rem] shrink-0 grid-cols-[1fr_auto_1fr] items-center pl-3 text-xs">
      <span className="flex min-w-0 items-center gap-2">
        <img src="/favicon.png" alt="" className="size-4" />
        <span className="shrink-0 whitespace-nowrap font-semibold tracking-wide">VORN POS</span>
        {version && <span className="shrink-0 opacity-70">{version}</span>}
        <UpdaterNotice />
      </span>
      <Clock />
      <span className="flex items-center justify-end">
        <UpdaterButtons />
        <SyncStatusButton />
        <UserMenu />
        <BarButton
          label={`Theme: ${THEME_NAMES[theme]}`}
          onClick={() => {
            setTheme(nextTheme(theme));
          }}
        >
          <ThemeIcon className="size-4" aria-hidden />
        </BarButton>
        <BarButton label="Full screen" onClick={toggleFull}>
          {full ? <Minimize className="size-4" aria-hidden /> : <Maximize className="size-4" aria-hidden />}
        </BarButton>
        <BarButton label="Minimize" onClick={() => void minimizeWindow()}>
          <Minus className="size-4" aria-hidden />
        </BarButton>
        <BarButton label={maximized ? "Restore" : "Maximize"} onClick={toggleMaximized}>
          {maximized ? <Copy className="size-3.5" aria-hidden /> : <Square className="size-3.5" aria-hidden />}
        </BarButton>
        <BarButton label="Close" onClick={() => void closeMainWindow()}>
          <X className="size-4" aria-hidden />
        </BarButton>
      </span>
    </header>
  );
}

// The page's UpdaterService over the host's updater commands: plugin:updater|check, download
// and install, plugin:resources|close for a handle, plugin:process|restart, and the download's
// events ("updater-download", to the main window, each naming its handle).
//
// A host failure is one text: a message key, or for a signature made for another version the
// key, a space and its details as JSON ({"signed", "announced"}). It is rejected as a
// DomainError with that key, its catalogue text (filled) and the details. A failure that is no
// key (a command this build does not answer, a lost connection) counts as the step's own
// failure.
import { DomainError } from "../data/domainError";
import { fillText, messageText } from "../strings/messages";
import { HostCommandError, invoke } from "./hostCommands";
import { listen } from "./hostEvents";
import type { DownloadEvent, FoundUpdate, UpdaterService } from "./updaterService";

export const DOWNLOAD_EVENT = "updater-download";
// The longest waits the host's commands take.
const CHECK_LIMIT_MS = 30_000;
const DOWNLOAD_LIMIT_MS = 600_000;

const KEY = /^[a-z][a-z0-9_]*\.[a-z0-9_]+$/;

// What the service needs of the host; the page tests hand a stand-in.
export type UpdaterHost = {
  check(timeout: number): Promise<FoundUpdate | null>;
  download(rid: number, timeout: number): Promise<null>;
  install(rid: number): Promise<null>;
  close(rid: number): Promise<null>;
  restart(): Promise<null>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
};

const realHost: UpdaterHost = {
  check: (timeout) => invoke("plugin:updater|check", { timeout }),
  download: (rid, timeout) => invoke("plugin:updater|download", { rid, timeout }),
  install: (rid) => invoke("plugin:updater|install", { rid }),
  close: (rid) => invoke("plugin:resources|close", { rid }),
  restart: () => invoke("plugin:process|restart"),
  listen,
};

// The DomainError of a host failure; `fallback` is the step's key for a failure without one.
export function updaterFailure(failure: unknown, fallback: string): DomainError {
  if (failure instanceof DomainError) return failure;
  const text = failure instanceof HostCommandError ? failure.text : "";
  const space = text.indexOf(" ");
  const code = space < 0 ? text : text.slice(0, space);
  if (!KEY.test(code)) return new DomainError(fallback, messageText(fallback));
  let details: Record<string, string> | null = null;
  if (space >= 0) {
    try {
      const parsed: unknown = JSON.parse(text.slice(space + 1));
      if (parsed && typeof parsed === "object") details = parsed as Record<string, string>;
    } catch {
      details = null;
    }
  }
  return new DomainError(code, fillText(messageText(code), details ?? {}), details);
}

function clampTimeout(ms: number, limit: number): number {
  return Math.max(1, Math.min(limit, Math.round(ms)));
}

function isDownloadEvent(payload: unknown, rid: number): payload is { rid: number } & DownloadEvent {
  if (typeof payload !== "object" || payload === null) return false;
  const p = payload as { rid?: unknown; event?: unknown };
  return p.rid === rid && (p.event === "Started" || p.event === "Progress" || p.event === "Finished");
}

export function createHostUpdaterService(host: UpdaterHost = realHost): UpdaterService {
  async function step<T>(fallback: string, call: () => Promise<T>): Promise<T> {
    try {
      return await call();
    } catch (e) {
      throw updaterFailure(e, fallback);
    }
  }
  return {
    check: (timeoutMs) =>
      step("updater.check_failed", () => host.check(clampTimeout(timeoutMs, CHECK_LIMIT_MS))),
    async download(rid, onEvent, timeoutMs) {
      // Listening starts before the download, so that "Started" is never missed; events of
      // other handles and those after the call has ended are not passed on.
      let open = true;
      const stop = await step("updater.download_failed", () =>
        host.listen(DOWNLOAD_EVENT, (payload) => {
          if (!open || !isDownloadEvent(payload, rid)) return;
          const { event } = payload;
          if (event === "Finished") onEvent({ event });
          else onEvent({ event, data: payload.data } as DownloadEvent);
        }),
      );
      try {
        await step("updater.download_failed", () =>
          host.download(rid, clampTimeout(timeoutMs, DOWNLOAD_LIMIT_MS)),
        );
      } finally {
        open = false;
        stop();
      }
    },
    install: async (rid) => {
      await step("updater.install_failed", () => host.install(rid));
    },
    close: async (rid) => {
      await step("updater.unknown_release", () => host.close(rid));
    },
    restart: async () => {
      await step("updater.restart_unavailable", () => host.restart());
    },
  };
}

// A stand-in for the host's updater service, for the updater's tests and page tests: each
// call answers as the test sets, and what reached the host (checks, downloads, installs,
// handles released, restarts) is kept.
import type { DownloadEvent, FoundUpdate, UpdaterService } from "../src/services/updaterService";

// A release as the host reports it, found while 0.1.12 runs.
export function release(version = "0.2.0", minimumVersion?: unknown, rid = 7): FoundUpdate {
  return {
    rid,
    currentVersion: "0.1.12",
    version,
    date: null,
    body: null,
    rawJson: minimumVersion === undefined ? { version } : { version, minimumVersion },
  };
}

export const after = <T>(ms: number, value: T) => new Promise<T>((resolve) => setTimeout(() => resolve(value), ms));

export interface UpdaterStandIn {
  service: UpdaterService;
  seen: { checks: number; downloads: number[]; installed: number[]; closed: number[]; restarts: number };
  check: () => Promise<FoundUpdate | null>;
  // The download announces 100 bytes in two chunks, the second after `downloadMs`.
  downloadMs: number;
  downloadFails: unknown;
  installFails: unknown;
}

export function updaterStandIn(): UpdaterStandIn {
  const seen: UpdaterStandIn["seen"] = { checks: 0, downloads: [], installed: [], closed: [], restarts: 0 };
  const s: UpdaterStandIn = {
    seen,
    check: () => Promise.resolve(null),
    downloadMs: 1000,
    downloadFails: null,
    installFails: null,
    service: {
      check: () => {
        seen.checks++;
        return s.check();
      },
      download: async (rid: number, onEvent: (e: DownloadEvent) => void) => {
        seen.downloads.push(rid);
        onEvent({ event: "Started", data: { contentLength: 100 } });
        onEvent({ event: "Progress", data: { chunkLength: 40 } });
        await after(s.downloadMs, null);
        onEvent({ event: "Progress", data: { chunkLength: 60 } });
        onEvent({ event: "Finished" });
        if (s.downloadFails) throw s.downloadFails;
        // Events that come after the call ended are not the download's.
        setTimeout(() => onEvent({ event: "Progress", data: { chunkLength: 999 } }), 0);
      },
      install: async (rid: number) => {
        if (s.installFails) throw s.installFails;
        seen.installed.push(rid);
      },
      close: async (rid: number) => {
        seen.closed.push(rid);
      },
      restart: async () => {
        seen.restarts++;
      },
    },
  };
  return s;
}

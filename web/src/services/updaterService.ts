// What the page's updater asks of the host: look for a newer release, fetch and verify it,
// install it beside the running program, and start again. The host side is
// createHostUpdaterService (updaterHost.ts); the page's status machine (updater.ts) takes any
// UpdaterService, so its rules run against a stand-in in the page tests.
//
// Failures reject with a DomainError whose code is a message key; "updater.off" means this
// build has no update key: no request was sent and none ever will be.

// A newer release the host found; `rid` names the host's handle for it until it is
// installed or closed.
export type FoundUpdate = {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  // The manifest as the endpoint sent it (the page reads `minimumVersion` from it).
  rawJson: Record<string, unknown>;
};

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface UpdaterService {
  // null when the endpoint names no newer release.
  check(timeoutMs: number): Promise<FoundUpdate | null>;
  // Fetches and verifies the release; resolves once its signature checked out.
  download(rid: number, onEvent: (event: DownloadEvent) => void, timeoutMs: number): Promise<void>;
  // Puts the verified release in place of the installed program.
  install(rid: number): Promise<void>;
  // Releases the handle and whatever it fetched.
  close(rid: number): Promise<void>;
  // Closes the application as for a closed main window and starts the installed program.
  restart(): Promise<void>;
}

import { describe, expect, it } from "vitest";
import { DomainError } from "../data/domainError";
import { HostCommandError } from "./hostCommands";
import { createHostUpdaterService, DOWNLOAD_EVENT, type UpdaterHost } from "./updaterHost";
import type { DownloadEvent, FoundUpdate } from "./updaterService";

const FOUND: FoundUpdate = {
  rid: 7,
  currentVersion: "0.1.12",
  version: "1.0.1",
  date: null,
  body: "Faster receipts.",
  rawJson: { version: "1.0.1", minimumVersion: "0.1.0" },
};

// A host that records what it was asked and plays the download's events on the one channel
// every page listener shares.
function fakeHost(overrides: Partial<UpdaterHost> = {}) {
  const asked: string[] = [];
  const listeners = new Set<(payload: unknown) => void>();
  const send = (payload: unknown) => listeners.forEach((l) => l(payload));
  const host: UpdaterHost = {
    check: async (timeout) => (asked.push(`check ${timeout}`), FOUND),
    download: async (rid, timeout) => {
      asked.push(`download ${rid} ${timeout}`);
      send({ rid: 99, event: "Started", data: { contentLength: 5 } });
      send({ rid, event: "Started", data: { contentLength: 300 } });
      send({ rid, event: "Progress", data: { chunkLength: 100 } });
      send({ rid, event: "Progress", data: { chunkLength: 200 } });
      send({ rid, event: "Finished" });
      return null;
    },
    install: async (rid) => (asked.push(`install ${rid}`), null),
    close: async (rid) => (asked.push(`close ${rid}`), null),
    restart: async () => (asked.push("restart"), null),
    listen: async (event, handler) => {
      asked.push(`listen ${event}`);
      listeners.add(handler);
      return () => listeners.delete(handler);
    },
    ...overrides,
  };
  return { host, asked, send, listeners };
}

describe("the host's updater service", () => {
  it("passes the waits within the host's limits and answers what the host found", async () => {
    const { host, asked } = fakeHost();
    const service = createHostUpdaterService(host);
    expect(await service.check(90_000)).toEqual(FOUND);
    expect(await service.check(15_000)).toEqual(FOUND);
    await service.download(7, () => {}, 1_000_000);
    expect(asked).toEqual(["check 30000", "check 15000", `listen ${DOWNLOAD_EVENT}`, "download 7 600000"]);
  });

  it("passes on only its own handle's download events, and none once the call ended", async () => {
    const fake = fakeHost();
    const seen: DownloadEvent[] = [];
    await createHostUpdaterService(fake.host).download(7, (e) => seen.push(e), 600_000);
    expect(seen).toEqual([
      { event: "Started", data: { contentLength: 300 } },
      { event: "Progress", data: { chunkLength: 100 } },
      { event: "Progress", data: { chunkLength: 200 } },
      { event: "Finished" },
    ]);
    fake.send({ rid: 7, event: "Progress", data: { chunkLength: 1 } });
    expect(seen).toHaveLength(4);
    expect(fake.listeners.size).toBe(0);
  });

  it.each([
    ["a plain key", "updater.off", "updater.off", "This copy of VORN POS was built without an update key, so it does not update itself.", null],
    [
      "a key with details",
      'updater.signed_other_version {"announced":"1.0.1","signed":"1.0.0"}',
      "updater.signed_other_version",
      "The update was signed for version 1.0.0 but the update endpoint announced version 1.0.1. The endpoint response may have been tampered with to force installing a different release.",
      { announced: "1.0.1", signed: "1.0.0" },
    ],
    [
      "no key at all",
      "command plugin:updater|check not found",
      "updater.check_failed",
      "Could not check for updates. Check the internet connection and try again.",
      null,
    ],
  ])("rejects %s as a DomainError with its text", async (_, text, code, message, details) => {
    const { host } = fakeHost({
      check: async () => {
        throw new HostCommandError("plugin:updater|check", text);
      },
    });
    const failure = await createHostUpdaterService(host).check(30_000).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(DomainError);
    expect(failure).toMatchObject({ code, message, details });
  });

  it("stops listening when a download fails, with the step's own key for a failure without one", async () => {
    const fake = fakeHost({
      download: async () => {
        throw new HostCommandError("plugin:updater|download", "socket closed");
      },
    });
    const failure = await createHostUpdaterService(fake.host)
      .download(7, () => {}, 600_000)
      .catch((e: unknown) => e);
    expect(failure).toMatchObject({ code: "updater.download_failed" });
    expect(fake.listeners.size).toBe(0);
  });
});

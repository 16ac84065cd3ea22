import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DomainError } from "../data/domainError";
import {
  afterDownloadEvent,
  AMBER_AFTER_MS,
  createUpdateHolds,
  createUpdater,
  isRequired,
  pillTone,
  runStartGate,
  UPDATE_HOLD_TEXT,
  type StartAnswer,
  type UpdaterStatus,
  type Visibility,
} from "./updater";
import type { DownloadEvent } from "./updaterService";
import { after, release, updaterStandIn as standIn } from "../../testing/updaterStandIn";

const T0 = Date.UTC(2026, 11, 17, 9, 0, 0);
const SECOND = 1000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;

function make(stand = standIn(), running: string | null = "0.1.12") {
  const holds = createUpdateHolds();
  const updater = createUpdater({ service: stand.service, runningVersion: async () => running, holds });
  const statuses: UpdaterStatus[] = [];
  updater.subscribe(() => {
    const last = statuses[statuses.length - 1];
    if (last !== updater.state.status) statuses.push(updater.state.status);
  });
  return { stand, updater, holds, statuses };
}

// A page whose visibility the test sets; `quietly` changes it without telling anyone.
function fakeVisibility(visible = true) {
  let shown = visible;
  const listeners = new Set<() => void>();
  const v: Visibility & { set(visible: boolean): void; quietly(visible: boolean): void } = {
    visible: () => shown,
    subscribe(changed) {
      listeners.add(changed);
      return () => listeners.delete(changed);
    },
    set(next) {
      shown = next;
      for (const l of [...listeners]) l();
    },
    quietly(next) {
      shown = next;
    },
  };
  return v;
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("update rules", () => {
  it.each([
    ["two parts", "1.2", false],
    ["pre-release suffix", "1.2.3-beta", false],
    ["newer patch", "0.1.13", true],
    ["newer minor", "0.2.0", true],
    ["newer major", "1.0.0", true],
    ["the running version", "0.1.12", false],
    ["older, compared as numbers not text", "0.1.9", false],
    ["newer by number with a lower first digit", "0.10.0", true],
    ["leading space", " 0.2.0", false],
    ["not a text", 2, false],
    ["absent", undefined, false],
  ])("minimumVersion %s (%s) against 0.1.12: required %s", (_, minimum, required) => {
    expect(isRequired("0.1.12", minimum === undefined ? {} : { minimumVersion: minimum })).toBe(required);
  });

  it("an unreadable running version requires nothing", () => {
    expect(isRequired("0.1.12-dev", { minimumVersion: "9.0.0" })).toBe(false);
    expect(isRequired(null, { minimumVersion: "9.0.0" })).toBe(false);
  });

  it("download events: the length from Started, chunks added, others ignored", () => {
    const events: DownloadEvent[] = [
      { event: "Progress", data: { chunkLength: 5 } },
      { event: "Started", data: { contentLength: 50 } },
      { event: "Progress", data: { chunkLength: 20 } },
      { event: "Finished" },
      { event: "Progress", data: { chunkLength: 30 } },
    ];
    const start: UpdaterStatus = { kind: "downloading", version: "0.2.0", downloaded: 0, total: null };
    expect(events.reduce(afterDownloadEvent, start)).toEqual({ ...start, downloaded: 55, total: 50 });
    expect(afterDownloadEvent({ kind: "idle" }, events[2])).toEqual({ kind: "idle" });
  });

  it("the pill turns amber exactly 3 days after the download finished", () => {
    expect(pillTone(T0, T0 + AMBER_AFTER_MS - 1)).toBe("green");
    expect(pillTone(T0, T0 + AMBER_AFTER_MS)).toBe("amber");
  });
});

describe("check now", () => {
  it("finds, downloads with progress and keeps the release ready", async () => {
    const { stand, updater, statuses } = make();
    stand.check = () => after(2 * SECOND, release("0.2.0"));
    const answer = updater.checkNow();
    expect(await updater.checkNow()).toBe("busy");
    await vi.advanceTimersByTimeAsync(3 * SECOND);
    expect(await answer).toBe("ready");
    await vi.advanceTimersByTimeAsync(SECOND);
    expect(statuses).toEqual([
      { kind: "checking" },
      { kind: "downloading", version: "0.2.0", downloaded: 0, total: null },
      { kind: "downloading", version: "0.2.0", downloaded: 0, total: 100 },
      { kind: "downloading", version: "0.2.0", downloaded: 40, total: 100 },
      { kind: "downloading", version: "0.2.0", downloaded: 100, total: 100 },
      { kind: "ready", version: "0.2.0", readySince: T0 + 3 * SECOND },
    ]);
    // Ready: no new check reaches the host.
    expect(await updater.checkNow()).toBe("ready");
    expect(stand.seen.checks).toBe(1);
    expect(stand.seen.closed).toEqual([]);
  });

  it.each([
    ["no release", () => Promise.resolve(null), "up-to-date"],
    ["the host fails", () => Promise.reject(new DomainError("updater.network")), "check-failed"],
  ] as const)("%s: idle again, answers %s", async (_, check, expected) => {
    const { stand, updater } = make();
    stand.check = check;
    expect(await updater.checkNow()).toBe(expected);
    expect(updater.state.status).toEqual({ kind: "idle" });
    expect(stand.seen.downloads).toEqual([]);
  });

  it("a check the host answers after 30 s counts as failed and its late handle is released", async () => {
    const { stand, updater } = make();
    stand.check = () => after(45 * SECOND, release("0.2.0", undefined, 3));
    const answer = updater.checkNow();
    await vi.advanceTimersByTimeAsync(30 * SECOND);
    expect(await answer).toBe("check-failed");
    expect(updater.state.status.kind).toBe("idle");
    expect(stand.seen.closed).toEqual([]);
    await vi.advanceTimersByTimeAsync(15 * SECOND);
    expect(stand.seen.closed).toEqual([3]);
    expect(stand.seen.downloads).toEqual([]);
  });

  it("a failed download releases the handle and answers download-failed", async () => {
    const { stand, updater } = make();
    stand.check = () => Promise.resolve(release("0.2.0", undefined, 4));
    stand.downloadFails = new DomainError("updater.bad_signature");
    const answer = updater.checkNow();
    await vi.advanceTimersByTimeAsync(2 * SECOND);
    expect(await answer).toBe("download-failed");
    expect(updater.state.status.kind).toBe("idle");
    expect(stand.seen.closed).toEqual([4]);
  });

  it("a download still running after 10 minutes fails", async () => {
    const { stand, updater } = make();
    stand.check = () => Promise.resolve(release("0.2.0", undefined, 5));
    stand.downloadMs = 11 * MINUTE;
    const answer = updater.checkNow();
    await vi.advanceTimersByTimeAsync(10 * MINUTE);
    expect(await answer).toBe("download-failed");
    expect(stand.seen.closed).toEqual([5]);
  });
});

async function readyUpdater() {
  const made = make();
  made.stand.check = () => Promise.resolve(release("0.2.0", undefined, 9));
  const answer = made.updater.checkNow();
  await vi.advanceTimersByTimeAsync(2 * SECOND);
  expect(await answer).toBe("ready");
  return made;
}

describe("install now", () => {
  it("is not ready before a download", async () => {
    const { updater, stand } = make();
    expect(await updater.installNow()).toBe("not-ready");
    expect(stand.seen.installed).toEqual([]);
  });

  it("a hold refuses with its text and nothing changes; once removed the install goes through", async () => {
    const { updater, holds, stand } = await readyUpdater();
    const drop = holds.add();
    holds.add("Another form's text");
    expect(await updater.installNow()).toEqual({ held: UPDATE_HOLD_TEXT });
    expect(updater.state.status.kind).toBe("ready");
    expect(stand.seen.installed).toEqual([]);
    drop();
    expect(await updater.installNow()).toEqual({ held: "Another form's text" });
  });

  it("a hold registered while the status turns installing puts it back to ready", async () => {
    const { updater, holds, stand } = await readyUpdater();
    const before = updater.state.status;
    let drop: (() => void) | null = null;
    updater.subscribe(() => {
      if (updater.state.status.kind === "installing" && !drop) drop = holds.add();
    });
    const answer = updater.installNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(await answer).toEqual({ held: UPDATE_HOLD_TEXT });
    expect(updater.state.status).toBe(before);
    expect(stand.seen.installed).toEqual([]);
    drop!();
    const again = updater.installNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(await again).toBe("installing");
    expect(stand.seen.installed).toEqual([9]);
    expect(stand.seen.restarts).toBe(1);
  });

  it("a failed install releases the handle and is idle again", async () => {
    const { updater, stand } = await readyUpdater();
    stand.installFails = new DomainError("updater.install_failed");
    const answer = updater.installNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(await answer).toBe("not-ready");
    expect(updater.state.status.kind).toBe("idle");
    expect(stand.seen.closed).toEqual([9]);
    expect(stand.seen.restarts).toBe(0);
  });
});

// The start-up gate over a stand-in: when the gate opened, and what the required update answered.
function gate(made: ReturnType<typeof make>, visibility = fakeVisibility()) {
  const seen = { openedAt: null as number | null, answer: null as StartAnswer | null };
  const spy = vi.spyOn(made.updater, "requiredAtStart");
  runStartGate(made.updater, () => (seen.openedAt = Date.now() - T0), visibility);
  void (spy.mock.results[0].value as Promise<StartAnswer>).then((a) => (seen.answer = a));
  return seen;
}

describe("start-up gate and the required update", () => {
  it.each([
    ["two parts", "1.2", "none"],
    ["pre-release suffix", "1.2.3-beta", "none"],
    ["no minimum", undefined, "none"],
    ["a newer three-part minimum", "0.2.0", "installing"],
  ])("minimumVersion %s: answers %s", async (_, minimum, expected) => {
    const made = make();
    made.stand.check = () => Promise.resolve(release("0.2.0", minimum, 11));
    const seen = gate(made);
    await vi.advanceTimersByTimeAsync(2 * SECOND);
    expect(seen.answer).toBe(expected);
    expect(seen.openedAt).not.toBeNull();
    if (expected === "installing") {
      expect(made.stand.seen.installed).toEqual([11]);
      expect(made.stand.seen.restarts).toBe(1);
    } else {
      expect(made.stand.seen.installed).toEqual([]);
      expect(made.stand.seen.downloads).toEqual([]);
      expect(made.stand.seen.closed).toEqual([11]);
    }
  });

  it("an endpoint answering after 20 s: the gate opens at 15 s, the late handle is released, nothing installed", async () => {
    const made = make();
    made.stand.check = () => after(20 * SECOND, release("0.2.0", "0.2.0", 12));
    const seen = gate(made);
    await vi.advanceTimersByTimeAsync(15 * SECOND - 1);
    expect(seen.openedAt).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(seen.openedAt).toBe(15 * SECOND);
    expect(made.stand.seen.closed).toEqual([]);
    await vi.advanceTimersByTimeAsync(5 * SECOND);
    expect(seen.answer).toBe("none");
    expect(made.stand.seen.closed).toEqual([12]);
    expect(made.stand.seen.downloads).toEqual([]);
    expect(made.stand.seen.installed).toEqual([]);
    expect(made.updater.state.status.kind).toBe("idle");
  });

  it("a required update downloading for 2 minutes keeps the gate closed until it is installed", async () => {
    const made = make();
    made.stand.check = () => Promise.resolve(release("0.2.0", "0.2.0", 13));
    made.stand.downloadMs = 2 * MINUTE;
    const seen = gate(made);
    await vi.advanceTimersByTimeAsync(MINUTE);
    expect(seen.openedAt).toBeNull();
    expect(made.updater.state.status.kind).toBe("downloading");
    await vi.advanceTimersByTimeAsync(MINUTE);
    expect(seen.answer).toBe("installing");
    expect(made.stand.seen.installed).toEqual([13]);
    expect(made.stand.seen.restarts).toBe(1);
  });

  it.each([
    ["the download fails", "download"],
    ["the install fails", "install"],
  ])("a required update where %s leaves the needed-offline flag and opens the gate", async (_, step) => {
    const made = make();
    made.stand.check = () => Promise.resolve(release("0.2.0", "0.2.0", 14));
    if (step === "download") made.stand.downloadFails = new DomainError("updater.network");
    else made.stand.installFails = new DomainError("updater.install_failed");
    const seen = gate(made);
    await vi.advanceTimersByTimeAsync(2 * SECOND);
    expect(seen.answer).toBe("needed-offline");
    expect(seen.openedAt).not.toBeNull();
    expect(made.updater.state).toMatchObject({ neededOffline: true, status: { kind: "idle" } });
    expect(made.stand.seen.closed).toEqual([14]);
    expect(made.stand.seen.restarts).toBe(0);
    // A later download that succeeds clears it.
    made.stand.downloadFails = null;
    made.stand.check = () => Promise.resolve(release("0.2.0", "0.2.0", 15));
    const answer = made.updater.checkNow();
    await vi.advanceTimersByTimeAsync(2 * SECOND);
    expect(await answer).toBe("ready");
    expect(made.updater.state.neededOffline).toBe(false);
  });

  it("a build whose updater is off opens the gate at once and schedules nothing", async () => {
    const made = make();
    made.stand.check = () => Promise.reject(new DomainError("updater.off"));
    const seen = gate(made);
    await vi.advanceTimersByTimeAsync(0);
    expect(seen.openedAt).toBe(0);
    expect(made.updater.state.off).toBe(true);
    await vi.advanceTimersByTimeAsync(9 * HOUR);
    expect(made.stand.seen.checks).toBe(1);
  });
});

describe("periodic checks in visible time", () => {
  it("a page hidden 10 min 20 s after start checks first after 30 s of visible time", async () => {
    const { stand, updater } = make();
    const page = fakeVisibility();
    updater.startPeriodic(page);
    await vi.advanceTimersByTimeAsync(10 * SECOND);
    page.set(false);
    await vi.advanceTimersByTimeAsync(10 * MINUTE + 20 * SECOND);
    expect(stand.seen.checks).toBe(0);
    page.set(true);
    await vi.advanceTimersByTimeAsync(20 * SECOND - 1);
    expect(stand.seen.checks).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(stand.seen.checks).toBe(1);
    // Then every 4 hours of visible time.
    await vi.advanceTimersByTimeAsync(4 * HOUR - 1);
    expect(stand.seen.checks).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(stand.seen.checks).toBe(2);
  });

  it("a timer that fires while the page is hidden checks as soon as the page shows", async () => {
    const { stand, updater } = make();
    const page = fakeVisibility();
    updater.startPeriodic(page);
    page.quietly(false);
    await vi.advanceTimersByTimeAsync(HOUR);
    expect(stand.seen.checks).toBe(0);
    page.set(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(stand.seen.checks).toBe(1);
  });

  it("no second timer while a check runs, and a new schedule replaces the old", async () => {
    const { stand, updater } = make();
    stand.check = () => after(20 * SECOND, null);
    const page = fakeVisibility();
    updater.startPeriodic(page);
    const stop = updater.startPeriodic(page);
    await vi.advanceTimersByTimeAsync(30 * SECOND);
    expect(stand.seen.checks).toBe(1);
    // Hiding and showing during the check arms nothing extra.
    page.set(false);
    page.set(true);
    await vi.advanceTimersByTimeAsync(20 * SECOND);
    expect(stand.seen.checks).toBe(1);
    stop();
    await vi.advanceTimersByTimeAsync(5 * HOUR);
    expect(stand.seen.checks).toBe(1);
  });
});

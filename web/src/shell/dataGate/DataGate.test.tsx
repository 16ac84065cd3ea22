// @vitest-environment jsdom
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDataClient, type DataClient } from "../../data/dataClient";
import { fakeWorker, type FakeLink } from "../../data/dataClientFake";
import type { PhaseRecord, ToWorker } from "../../data/dataClientMessages";
import { DataProvider } from "../../data/queryCacheHooks";
import { createCloseTasks } from "../closeTasks";
import { clearNotice, currentNotices, MIRROR_FAILED_TEXT } from "../notices";
import { GATE_TEXTS } from "./DataGate";
import { DataGateway } from "./DataGateway";
import { copyTimeText } from "./recoveredNotice";
import { registerRestoreAction } from "./restoreAction";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  registerRestoreAction(null);
  for (const n of currentNotices()) clearNotice(n.id);
  vi.useRealTimers();
});

// A worker that answers the two shared reads and `mirrorNow`, and records every message.
function setup() {
  const worker = fakeWorker((m: ToWorker, link: FakeLink) => {
    if (m.kind === "query" || m.kind === "command") link.deliver({ kind: "reply", id: m.id, ok: true, value: {} });
  });
  const client = createDataClient(worker.connect);
  const closeTasks = createCloseTasks(async () => undefined);
  return { worker, client, closeTasks };
}

async function render(node: ReactNode) {
  const host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root!.render(node));
}

function app(client: DataClient, closeTasks = createCloseTasks(async () => undefined)) {
  return (
    <DataProvider client={client}>
      <DataGateway closeTasks={closeTasks}>
        <p data-testid="pages">pages</p>
      </DataGateway>
    </DataProvider>
  );
}

async function phase(link: FakeLink, state: PhaseRecord) {
  await act(async () => link.deliver({ kind: "state", state }));
}

const text = () => document.querySelector('[data-testid="data-phase"]')?.textContent ?? null;
const buttons = () => [...document.querySelectorAll("section button")].map((b) => b.textContent?.trim());
const button = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent?.trim() === name)!;
const dialogTitle = () => document.querySelector('[role="alertdialog"] h2')?.textContent ?? null;
const click = async (name: string) => act(async () => button(name).click());
const chosen = (link: FakeLink) => link.sent.filter((m) => m.kind === "choose" || m.kind === "start");

describe("data gate", () => {
  it("shows each phase's text with its choices", async () => {
    const { client, worker } = setup();
    registerRestoreAction(async () => undefined);
    await render(app(client));
    const cases: [PhaseRecord, string, string[]][] = [
      [{ phase: "migrating" }, GATE_TEXTS.migrating, []],
      [{ phase: "recovering" }, GATE_TEXTS.recovering, []],
      [{ phase: "newer" }, GATE_TEXTS.newer, []],
      [{ phase: "storageError", text: "The disk is full." }, "The disk is full.", ["Retry"]],
      [{ phase: "noCopy" }, GATE_TEXTS.noCopy, ["Retry", "Restore from a backup file", "Start empty"]],
      [{ phase: "damaged" }, GATE_TEXTS.damaged, ["Retry", "Recover from the safety copy anyway"]],
    ];
    for (const [state, shown, choices] of cases) {
      await phase(worker.current, state);
      expect([state.phase, text(), buttons()]).toEqual([state.phase, shown, choices]);
      expect(document.querySelector('[aria-label="Working"]') !== null).toBe(choices.length === 0 && state.phase !== "newer");
    }
    // Without a registered restore action, no restore choice.
    await act(async () => registerRestoreAction(null));
    expect(buttons()).toEqual(["Retry", "Recover from the safety copy anyway"]);
    expect(document.querySelector('[data-testid="pages"]')).toBeNull();
  });

  it("keeps the opening screen empty for 300 ms", async () => {
    vi.useFakeTimers();
    const { client } = setup();
    await render(app(client));
    expect(text()).toBeNull();
    await act(async () => vi.advanceTimersByTime(299));
    expect(text()).toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(text()).toBe("Opening your data");
  });

  it("posts the choices, each after its confirmation, and only while its phase lasts", async () => {
    const { client, worker } = setup();
    await render(app(client));
    const link = worker.current;
    expect(chosen(link)).toEqual([{ kind: "start" }]);

    await phase(link, { phase: "noCopy" });
    await click("Retry");
    await click("Start empty");
    expect(dialogTitle()).toBe("Start with no data?");
    await click("Cancel");
    expect(dialogTitle()).toBeNull();
    await click("Start empty");
    const confirm = [...document.querySelectorAll<HTMLButtonElement>('[role="alertdialog"] button')].at(-1)!;
    await act(async () => confirm.click());
    expect(dialogTitle()).toBeNull();
    expect(chosen(link).slice(1)).toEqual([{ kind: "start" }, { kind: "choose", choice: "startEmpty" }]);

    // A confirmation asked for in one phase does not outlive it.
    await phase(link, { phase: "noCopy" });
    await click("Start empty");
    await phase(link, { phase: "opening" });
    expect(dialogTitle()).toBeNull();
    await phase(link, { phase: "noCopy" });
    expect(dialogTitle()).toBeNull();

    await phase(link, { phase: "damaged" });
    await click("Recover from the safety copy anyway");
    expect(dialogTitle()).toBe("Recover from the safety copy?");
    await click("Recover");
    expect(chosen(link).at(-1)).toEqual({ kind: "choose", choice: "recoverAnyway" });
  });

  it("runs the registered restore action", async () => {
    const { client, worker } = setup();
    const restore = vi.fn(async () => undefined);
    registerRestoreAction(restore);
    await render(app(client));
    await phase(worker.current, { phase: "noCopy" });
    await click("Restore from a backup file");
    expect(restore).toHaveBeenCalledTimes(1);
  });
});

describe("data provider once open", () => {
  it("renders the pages after the shared reads, holds the safety copy task, and tells of a restore", async () => {
    const { client, worker, closeTasks } = setup();
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await render(app(client, closeTasks));
    const link = worker.current;
    const copyTime = new Date(2026, 2, 5, 9, 7).getTime();
    await phase(link, { phase: "open", recoveredFrom: copyTime });
    await act(async () => undefined);
    expect(document.querySelector('[data-testid="pages"]')).not.toBeNull();
    const reads = link.sent.filter((m) => m.kind === "query").map((m) => [m.kind === "query" && m.name, m.kind === "query" && m.args]);
    expect(reads).toEqual([["appSettings", {}], ["appOrganization", {}]]);
    expect(copyTimeText(copyTime)).toBe("5 Mar 2026, 09:07");
    expect(currentNotices()).toEqual([
      {
        id: "data-recovered",
        tone: "warn",
        text: "VORN POS restored your data from the safety copy of 5 Mar 2026, 09:07. Work done on this PC after that time is not in it.",
      },
    ]);

    // Closing runs "Safety copy", which asks the worker for the copy.
    expect(await closeTasks.run()).toEqual([]);
    expect(link.sent.filter((m) => m.kind === "command")).toMatchObject([{ name: "mirrorNow", args: {} }]);

    // The worker's failed-copy notice comes and goes.
    await act(async () => link.deliver({ kind: "notice", notice: { id: "mirror-failed", raised: true } }));
    expect(currentNotices().map((n) => [n.id, n.text])).toContainEqual(["mirror-failed", MIRROR_FAILED_TEXT]);
    await act(async () => link.deliver({ kind: "notice", notice: { id: "mirror-failed", raised: false } }));
    expect(currentNotices().map((n) => n.id)).toEqual(["data-recovered"]);

    // A dead worker puts the gate back and takes the close task away.
    await act(async () => link.die());
    expect(document.querySelector('[data-testid="pages"]')).toBeNull();
    expect(buttons()).toEqual(["Retry"]);
    await closeTasks.run();
    expect(link.sent.filter((m) => m.kind === "command")).toHaveLength(1);
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it("renders the pages also when the shared reads fail, and says so on the console", async () => {
    const worker = fakeWorker((m, link) => {
      if (m.kind === "query") link.deliver({ kind: "reply", id: m.id, ok: false, error: { code: "db.failed", message: "no" } });
    });
    const client = createDataClient(worker.connect);
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await render(app(client));
    await phase(worker.current, { phase: "open", recoveredFrom: null });
    await act(async () => undefined);
    expect(document.querySelector('[data-testid="pages"]')).not.toBeNull();
    expect(errors.mock.calls.map((c) => c[0])).toEqual(["The settings could not be read", "The settings could not be read"]);
    expect(currentNotices()).toEqual([]);
    errors.mockRestore();
  });
});

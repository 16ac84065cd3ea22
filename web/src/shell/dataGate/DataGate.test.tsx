// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PhaseRecord } from "../../data/dataClientMessages";
import {
  accessibleName,
  allByRole,
  button,
  click,
  fakeShop,
  queryByRole,
  refuse,
  render,
  type FakeShop,
} from "../../../testing/pageKit";
import { createCloseTasks } from "../closeTasks";
import { clearNotice, currentNotices, MIRROR_FAILED_TEXT } from "../notices";
import { GATE_TEXTS } from "./DataGate";
import { DataGateway } from "./DataGateway";
import { copyTimeText } from "./recoveredNotice";
import { registerRestoreAction } from "./restoreAction";

// Runs before the kit takes the page away: the gate still listens to the restore action.
afterEach(() => {
  act(() => registerRestoreAction(null));
  for (const n of currentNotices()) clearNotice(n.id);
  vi.useRealTimers();
});

// A shop that answers the two shared reads and `mirrorNow`; the test plays the phases.
const shop = () => fakeShop({ appSettings: {}, appOrganization: {}, mirrorNow: {} }, { opensOnStart: false });

function renderGate(s: FakeShop, closeTasks = createCloseTasks(async () => undefined)) {
  return render(
    <DataGateway closeTasks={closeTasks}>
      <p data-testid="pages">pages</p>
    </DataGateway>,
    { shop: s },
  );
}

async function phase(s: FakeShop, state: PhaseRecord) {
  await act(async () => s.phase(state));
}

const pagesShown = () => document.querySelector('[data-testid="pages"]') !== null;
const text = () => document.querySelector('[data-testid="data-phase"]')?.textContent ?? null;
// The gate's own choices, not those of a confirmation over it.
const choices = () =>
  allByRole("button")
    .filter((b) => !b.closest('[role="alertdialog"]'))
    .map(accessibleName);
const confirmation = () => queryByRole("alertdialog");
const dialogTitle = () => {
  const dialog = confirmation();
  return dialog && accessibleName(dialog);
};
const chosen = (s: FakeShop) => s.link.sent.filter((m) => m.kind === "choose" || m.kind === "start");

describe("data gate", () => {
  it("shows each phase's text with its choices", async () => {
    const s = shop();
    registerRestoreAction(async () => undefined);
    await renderGate(s);
    const cases: [PhaseRecord, string, string[]][] = [
      [{ phase: "migrating" }, GATE_TEXTS.migrating, []],
      [{ phase: "recovering" }, GATE_TEXTS.recovering, []],
      [{ phase: "newer" }, GATE_TEXTS.newer, []],
      [{ phase: "storageError", text: "The disk is full." }, "The disk is full.", ["Retry"]],
      [{ phase: "noCopy" }, GATE_TEXTS.noCopy, ["Retry", "Restore from a backup file", "Start empty"]],
      [{ phase: "damaged" }, GATE_TEXTS.damaged, ["Retry", "Recover from the safety copy anyway"]],
    ];
    for (const [state, shown, offered] of cases) {
      await phase(s, state);
      expect([state.phase, text(), choices()]).toEqual([state.phase, shown, offered]);
      expect(queryByRole("status", "Working") !== null).toBe(offered.length === 0 && state.phase !== "newer");
    }
    // Without a registered restore action, no restore choice.
    await act(async () => registerRestoreAction(null));
    expect(choices()).toEqual(["Retry", "Recover from the safety copy anyway"]);
    expect(pagesShown()).toBe(false);
  });

  it("keeps the opening screen empty for 300 ms", async () => {
    vi.useFakeTimers();
    await renderGate(shop());
    expect(text()).toBeNull();
    await act(async () => vi.advanceTimersByTime(299));
    expect(text()).toBeNull();
    await act(async () => vi.advanceTimersByTime(1));
    expect(text()).toBe("Opening your data");
  });

  it("posts the choices, each after its confirmation, and only while its phase lasts", async () => {
    const s = shop();
    await renderGate(s);
    expect(chosen(s)).toEqual([{ kind: "start" }]);

    await phase(s, { phase: "noCopy" });
    await click(button("Retry"));
    await click(button("Start empty"));
    expect(dialogTitle()).toBe("Start with no data?");
    await click(button("Cancel"));
    expect(dialogTitle()).toBeNull();
    await click(button("Start empty"));
    await click(button("Start empty", confirmation()!));
    expect(dialogTitle()).toBeNull();
    expect(chosen(s).slice(1)).toEqual([{ kind: "start" }, { kind: "choose", choice: "startEmpty" }]);

    // A confirmation asked for in one phase does not outlive it.
    await phase(s, { phase: "noCopy" });
    await click(button("Start empty"));
    await phase(s, { phase: "opening" });
    expect(dialogTitle()).toBeNull();
    await phase(s, { phase: "noCopy" });
    expect(dialogTitle()).toBeNull();

    await phase(s, { phase: "damaged" });
    await click(button("Recover from the safety copy anyway"));
    expect(dialogTitle()).toBe("Recover from the safety copy?");
    await click(button("Recover"));
    expect(chosen(s).at(-1)).toEqual({ kind: "choose", choice: "recoverAnyway" });
  });

  it("runs the registered restore action", async () => {
    const s = shop();
    const restore = vi.fn(async () => undefined);
    registerRestoreAction(restore);
    await renderGate(s);
    await phase(s, { phase: "noCopy" });
    await click(button("Restore from a backup file"));
    expect(restore).toHaveBeenCalledTimes(1);
  });
});

describe("data provider once open", () => {
  it("renders the pages after the shared reads, holds the safety copy task, and tells of a restore", async () => {
    const s = shop();
    const closeTasks = createCloseTasks(async () => undefined);
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await renderGate(s, closeTasks);
    const copyTime = new Date(2026, 2, 5, 9, 7).getTime();
    await phase(s, { phase: "open", recoveredFrom: copyTime });
    await act(async () => undefined);
    expect(pagesShown()).toBe(true);
    expect(s.queries).toEqual([
      { name: "appSettings", args: {} },
      { name: "appOrganization", args: {} },
    ]);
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
    expect(s.commands).toEqual([{ name: "mirrorNow", args: {} }]);

    // The worker's failed-copy notice comes and goes.
    await act(async () => s.link.deliver({ kind: "notice", notice: { id: "mirror-failed", raised: true } }));
    expect(currentNotices().map((n) => [n.id, n.text])).toContainEqual(["mirror-failed", MIRROR_FAILED_TEXT]);
    await act(async () => s.link.deliver({ kind: "notice", notice: { id: "mirror-failed", raised: false } }));
    expect(currentNotices().map((n) => n.id)).toEqual(["data-recovered"]);

    // A dead worker puts the gate back and takes the close task away.
    await act(async () => s.link.die());
    expect(pagesShown()).toBe(false);
    expect(choices()).toEqual(["Retry"]);
    await closeTasks.run();
    expect(s.commands).toHaveLength(1);
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });

  it("renders the pages also when the shared reads fail, and says so on the console", async () => {
    const failed = refuse("db.failed", "no");
    const s = fakeShop({ appSettings: failed, appOrganization: failed }, { opensOnStart: false });
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await renderGate(s);
    await phase(s, { phase: "open", recoveredFrom: null });
    await act(async () => undefined);
    expect(pagesShown()).toBe(true);
    expect(errors.mock.calls.map((c) => c[0])).toEqual(["The settings could not be read", "The settings could not be read"]);
    expect(currentNotices()).toEqual([]);
    errors.mockRestore();
  });
});

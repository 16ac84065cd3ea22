// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { fakeHost, render, until } from "../../../testing/pageKit";
import { readLockStateEarly } from "../../services/appLock";
import { AppLockGate } from "./AppLockGate";

const gate = () => (
  <AppLockGate>
    <p data-testid="inside">the shop</p>
  </AppLockGate>
);

describe("app lock gate", () => {
  it("takes the state read as the page started once; a gate drawn again asks the host again", async () => {
    let locked = true;
    const host = fakeHost({ app_lock_state: () => ({ enabled: true, hint: "", pinLength: 4, locked }) });
    const reads = () => host.calls.filter((c) => c.command === "app_lock_state").length;
    readLockStateEarly();
    await until(() => expect(reads()).toBe(1));
    // Unlocked after the early read: the first gate still shows what was read then.
    locked = false;
    const first = await render(gate());
    await until(() => expect(first.container.textContent).toContain("PIN"));
    expect(first.container.querySelector("[data-testid=inside]")).toBeNull();
    expect(reads()).toBe(1);
    first.unmount();
    const second = await render(gate());
    await until(() => expect(second.container.querySelector("[data-testid=inside]")).not.toBeNull());
    expect(reads()).toBe(2);
  });
});

// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { VerifyOutcome } from "../../services/appLock";
import { LockScreen } from "./LockScreen";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The host's answers to the PINs typed, in order.
const answers: VerifyOutcome[] = [];
const typed: string[] = [];
vi.mock("../../services/appLock", async (original) => ({
  ...(await original<typeof import("../../services/appLock")>()),
  appLock: {
    verify: async (pin: string) => {
      typed.push(pin);
      return answers.shift() ?? { ok: true };
    },
  },
}));

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  typed.length = 0;
});

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const settle = () => act(() => new Promise((r) => setTimeout(r, 10)));

describe("lock screen", () => {
  it("submits at the PIN's length, says a wrong PIN, then counts a lockout down in minutes", async () => {
    let unlocked = 0;
    const host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    act(() =>
      root!.render(
        <LockScreen state={{ enabled: true, hint: "", pinLength: 4, locked: true }} onUnlocked={() => unlocked++} />,
      ),
    );
    const field = host.querySelector<HTMLInputElement>("input")!;
    answers.push({ ok: false, reason: "wrong", attemptsLeft: 4 }, { ok: false, reason: "locked", retryInMs: 240_001 });
    type(field, "1a23");
    await settle();
    expect(typed).toEqual([]);
    type(field, "1234");
    await settle();
    expect(typed).toEqual(["1234"]);
    expect(host.querySelector('[role="alert"]')?.textContent).toBe("Incorrect PIN");
    expect(field.value).toBe("");

    type(field, "4321");
    await settle();
    expect(host.querySelector('[role="alert"]')?.textContent).toBe("Too many wrong PINs. Try again in 5 min.");
    expect(field.disabled).toBe(true);
    expect(unlocked).toBe(0);
  });
});

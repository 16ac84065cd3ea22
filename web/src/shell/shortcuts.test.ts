// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { dispatchKey, registerAppKey } from "./shortcuts";

describe("key dispatch", () => {
  it("leaves a key that something nearer took already (a dialog's Escape) to it", () => {
    let ran = 0;
    const remove = registerAppKey("Escape", () => ran++, {});
    try {
      const fresh = new KeyboardEvent("keydown", { key: "Escape", cancelable: true });
      expect(dispatchKey(fresh, document.body)).toBe(true);
      const taken = new KeyboardEvent("keydown", { key: "Escape", cancelable: true });
      taken.preventDefault();
      expect(dispatchKey(taken, document.body)).toBe(false);
      expect(ran).toBe(1);
    } finally {
      remove();
    }
  });
});

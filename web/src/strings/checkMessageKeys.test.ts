import { describe, expect, it } from "vitest";

interface CheckModule {
  missingKeys(
    sources: { path: string; text: string }[],
    errors: Record<string, string>,
  ): { key: string; where: string }[];
  isSourceFile(name: string): boolean;
}

// The check is a plain Node script run by the test command; its rules are tested here.
const scriptPath = "../../../tests/check-message-keys.mjs";
const check = (await import(/* @vite-ignore */ scriptPath)) as CheckModule;

const SOURCES = [
  {
    path: "areas/stock/stock_issue.cpp",
    text: 'x;\nthrow DomainError("stock.insufficient", "Short");',
  },
  {
    path: "lib/call.cpp",
    text: 'if (!raw) throw CommandFailure("ipc.not_raw");',
  },
  {
    path: "data/host_calls.cpp",
    text: 'return {{"code", "host.unavailable"}, {"message", path}};',
  },
  {
    path: "pages/pin.ts",
    text: 'throw new DomainError("lock.wrong_pin", "Wrong PIN", left);',
  },
  {
    path: "data/client.ts",
    text: 'fail({ code: "data.worker_failed", message: "stopped" });',
  },
  {
    path: "data/plain.ts",
    text: 'const label = "file.name"; console.log("a.b");',
  },
];
const TEXTS = {
  "stock.insufficient": "Not enough stock.",
  "ipc.not_raw": "Not raw.",
  "host.unavailable": "Not served.",
  "lock.wrong_pin": "Incorrect PIN",
  "data.worker_failed": "Stopped.",
};

describe("check-message-keys", () => {
  it("passes when every raised key has a text, and reads no other dotted text", () => {
    expect(check.missingKeys(SOURCES, TEXTS)).toEqual([]);
  });

  it.each(Object.keys(TEXTS))(
    "names %s and where it is raised when its text is missing",
    (key) => {
      const without = Object.fromEntries(
        Object.entries(TEXTS).filter(([k]) => k !== key),
      );
      const missing = check.missingKeys(SOURCES, without);
      expect(missing.map((m) => m.key)).toEqual([key]);
    },
  );

  it("gives the line of the raise", () => {
    expect(check.missingKeys(SOURCES.slice(0, 1), {})).toEqual([
      { key: "stock.insufficient", where: "areas/stock/stock_issue.cpp:2" },
    ]);
  });

  it.each([
    ["stock_issue.cpp", true],
    ["messages.hpp", true],
    ["DataProvider.tsx", true],
    ["stock_issue_test.cpp", false],
    ["dataClient.test.ts", false],
    ["queryCacheHooks.test.tsx", false],
    ["dataClientFake.ts", false],
  ])("reads %s: %s", (name, read) => {
    expect(check.isSourceFile(name)).toBe(read);
  });
});

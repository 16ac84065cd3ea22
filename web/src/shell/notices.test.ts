import { afterEach, describe, expect, it } from "vitest";
import { clearNotice, currentNotices, showNotice, subscribeNotices } from "./notices";

afterEach(() => {
  for (const n of currentNotices()) clearNotice(n.id);
});

describe("notices", () => {
  it("replace a notice with the same id in place, add others at the end, and clear by id", () => {
    const seen: string[][] = [];
    const stop = subscribeNotices((list) => seen.push(list.map((n) => `${n.id}:${n.text}`)));
    showNotice({ id: "mirror-failed", tone: "warn", text: "first" });
    showNotice({ id: "data-recovered", tone: "warn", text: "restored" });
    showNotice({ id: "mirror-failed", tone: "warn", text: "second" });
    expect(currentNotices().map((n) => `${n.id}:${n.text}`)).toEqual(["mirror-failed:second", "data-recovered:restored"]);
    clearNotice("absent");
    clearNotice("mirror-failed");
    stop();
    showNotice({ id: "later", tone: "info", text: "unheard" });
    expect(seen).toEqual([
      ["mirror-failed:first"],
      ["mirror-failed:first", "data-recovered:restored"],
      ["mirror-failed:second", "data-recovered:restored"],
      ["data-recovered:restored"],
    ]);
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { render } from "../../../testing/pageKit";
import { PendingRestore } from "./PendingRestore";
import { keepPendingRestore, type PendingRestore as KeptFile } from "./restoreAction";

describe("the kept backup file handed over", () => {
  it("opens the restore once with the kept file, and nothing without one", async () => {
    const opened: KeptFile[] = [];
    const open = (file: KeptFile) => void opened.push(file);
    keepPendingRestore({ path: "/home/shop/a.vbk", name: "a.vbk" });
    const first = await render(<PendingRestore open={open} />);
    first.unmount();
    await render(<PendingRestore open={open} />);
    expect(opened).toEqual([{ path: "/home/shop/a.vbk", name: "a.vbk" }]);
  });
});

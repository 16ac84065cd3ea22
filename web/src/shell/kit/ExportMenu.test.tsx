// @vitest-environment jsdom
import { toast, Toaster } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import {
  button,
  click,
  fakeHost,
  fakeShop,
  getByRole,
  hostFailure,
  press,
  queryByRole,
  refuse,
  render,
  settle,
  until,
} from "../../../testing/pageKit";
import { reportExportMenu, type ReportDoc } from "../../services/reportExport";
import { ExportMenu, type ExportMenuProps } from "./ExportMenu";
import { ListFrame } from "./ListFrame";

// Toasts still shown would come back in the next test's toaster.
afterEach(() => void toast.dismiss());

const toastTexts = () => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent);

function list(menu: ExportMenuProps) {
  return (
    <>
      <ListFrame title="Stock Value" toolbarEnd={<ExportMenu {...menu} />}>
        <p>rows</p>
      </ListFrame>
      <Toaster />
    </>
  );
}

// Opens the menu from the toolbar's "Export" and chooses an item.
async function choose(label: string) {
  press("Enter", {}, button("Export", getByRole("toolbar", "Stock Value")));
  await settle();
  await click(getByRole("menuitem", label, getByRole("menu", "Export")));
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe("the export menu", { timeout: 20_000 }, () => {
  it("offers PDF, Excel and CSV and tells a saved file by its name", async () => {
    const asked: string[] = [];
    await render(list({ onExport: async (kind) => (asked.push(kind), `/home/shop/out/Stock-${kind}.csv`) }));
    press("Enter", {}, button("Export"));
    await settle();
    expect(getByRole("menu", "Export").textContent).toBe("PDFExcelCSV");
    await click(getByRole("menuitem", "CSV"));
    await until(() => expect(toastTexts()).toEqual(["Stock-csv.csv"]));
    expect(asked).toEqual(["csv"]);
  });

  it("runs one export at a time: everything waits until it ends", async () => {
    const job = deferred<string | null>();
    let runs = 0;
    await render(list({ onExport: () => (runs++, job.promise) }));
    await choose("Excel");
    expect(button("Export").disabled).toBe(true);
    // Chosen again from the keyboard while the first still runs: nothing opens, nothing runs.
    press("Enter", {}, button("Export"));
    await settle();
    expect(queryByRole("menu", "Export")).toBeNull();
    expect(runs).toBe(1);
    job.resolve(null);
    await until(() => expect(button("Export").disabled).toBe(false));
    expect(toastTexts()).toEqual([]); // nothing was saved, nothing is told
    await choose("PDF");
    expect(runs).toBe(2);
  });

  it.each([
    ["the kit's text by default", undefined, "The file could not be created."],
    ["the page's own text", () => "The stock file could not be made.", "The stock file could not be made."],
  ])("tells a failure with %s", async (_, failureText, shown) => {
    await render(list({ onExport: () => Promise.reject(new Error("disk")), failureText }));
    await choose("PDF");
    await until(() => expect(toastTexts()).toEqual([shown]));
    expect(button("Export").disabled).toBe(false);
  });

  it("stays closed until the page has something to export", async () => {
    await render(list({ onExport: async () => null, disabled: true }));
    expect(button("Export").disabled).toBe(true);
  });
});

const DOC: ReportDoc = {
  title: "Stock Value",
  subtitle: "All Time",
  landscape: false,
  columns: [{ key: "item", label: "Item", align: "left" }],
  rows: [{ kind: "row", cells: ["Tea"] }],
  footer: [],
};

describe("a list's export through the report files", { timeout: 20_000 }, () => {
  const bytes = () => new Uint8Array([...new TextEncoder().encode("\ufeffStock Value\r\n")]);

  it("saves the CSV and offers to open it or show it in its folder", async () => {
    const shop = fakeShop({ reportFile: { fileName: "Stock-Value-20260305-140709.csv", bytes: bytes() } });
    const host = fakeHost({ file_save_as: "/home/shop/Stock-Value.csv", file_reveal: null, file_open: null });
    await render(list(reportExportMenu(shop.client, () => DOC)), { shop });
    press("Enter", {}, button("Export"));
    await settle();
    expect(getByRole("menu", "Export").textContent).toBe("PrintSave PDFExcelCSV");
    await click(getByRole("menuitem", "CSV"));
    await until(() => expect(toastTexts()).toEqual(["Saved to /home/shop/Stock-Value.csvOpenShow in folder"]));
    await click(button("Show in folder"));
    await until(() => expect(host.calls.map((c) => c.command)).toEqual(["file_save_as", "file_reveal"]));
    expect(host.calls[1].args).toEqual({ path: "/home/shop/Stock-Value.csv" });
    await click(button("Open"));
    await until(() => expect(host.calls[2]).toEqual({ command: "file_open", args: { path: "/home/shop/Stock-Value.csv" } }));
  });

  it.each([
    ["a cancelled dialog tells nothing", null, []],
    ["a host failure tells its message", hostFailure("file.bad_name"), ["This file name cannot be used. Choose a name without slashes or special characters."]],
  ])("%s", async (_, answer, shown) => {
    const shop = fakeShop({ reportFile: { fileName: "Stock-Value.csv", bytes: bytes() } });
    fakeHost({ file_save_as: answer });
    await render(list(reportExportMenu(shop.client, () => DOC)), { shop });
    await choose("CSV");
    await until(() => expect(button("Export").disabled).toBe(false));
    await settle(50);
    expect(toastTexts()).toEqual(shown);
  });

  it("tells the worker's refusal by its message", async () => {
    const shop = fakeShop({ reportFile: refuse("export.too_large") });
    fakeHost({});
    await render(list(reportExportMenu(shop.client, () => DOC)), { shop });
    await choose("Excel");
    await until(() => expect(toastTexts()).toEqual(["The export is too large for one file."]));
  });
});

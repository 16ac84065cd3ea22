// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeHost, fakeShop, hostFailure, refuse } from "../../testing/pageKit";
import { HostCommandError } from "./hostCommands";
import { exportFailureText, exportReport, type ReportDoc } from "./reportExport";

afterEach(() => vi.unstubAllGlobals());

const text = (body: unknown) => new TextDecoder().decode(Uint8Array.from(body as Uint8Array));

const DOC: ReportDoc = {
  title: "Stock Value",
  subtitle: "All Time",
  landscape: true,
  columns: [
    { key: "item", label: "Item", align: "left" },
    { key: "value", label: "Value", align: "right" },
  ],
  rows: [{ kind: "row", cells: ["Tea, green", "1,234.50"] }],
  footer: [],
};

const LOGO = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const PAGE =
  '<!DOCTYPE html><html><head><title>Stock Value</title></head><body><img src="vpos-desktop:images/logo.png"><h1>Stock Value</h1></body></html>';

function shop() {
  return fakeShop({
    reportFile: ({ format }: { format: string }) =>
      format === "html"
        ? { fileName: "Stock-Value-20260305-140709.html", html: PAGE }
        : { fileName: `Stock-Value-20260305-140709.${format}`, bytes: new TextEncoder().encode(`${format} bytes`) },
  });
}

describe("saving a document", () => {
  it.each([
    ["excel", "xlsx", "Stock-Value-20260305-140709.xlsx", "Excel", "xlsx,xls", "xlsx bytes"],
    ["csv", "csv", "Stock-Value-20260305-140709.csv", "CSV", "csv", "csv bytes"],
  ] as const)("%s: the worker's %s bytes to the save dialog under its file name", async (kind, format, name, filter, ext, bytes) => {
    const s = shop();
    const host = fakeHost({ file_save_as: `/home/shop/${name}` });
    expect(await exportReport(s.client, DOC, kind)).toBe(`/home/shop/${name}`);
    expect(s.queries).toEqual([{ name: "reportFile", args: { doc: DOC, format } }]);
    expect(host.calls.map((c) => c.command)).toEqual(["file_save_as"]);
    expect(host.calls[0].args).toMatchObject({ "x-name": name, "x-filter-name": filter, "x-filter-ext": ext });
    expect(text(host.calls[0].args.body)).toBe(bytes);
  });

  it("saves a PDF of the A4 page in the document's orientation, with the logo inlined, named as the page", async () => {
    const s = shop();
    const host = fakeHost({
      image_read: LOGO,
      print_to_pdf: new Uint8Array([...new TextEncoder().encode("%PDF-1.7")]),
      file_save_as: "/home/shop/Stock-Value-20260305-140709.pdf",
    });
    expect(await exportReport(s.client, DOC, "pdf")).toBe("/home/shop/Stock-Value-20260305-140709.pdf");
    expect(s.queries[0].args).toEqual({ doc: DOC, format: "html" });
    const [read, render, save] = host.calls;
    expect(read).toEqual({ command: "image_read", args: { name: "logo.png" } });
    expect(render.args).toMatchObject({ "x-paper": "A4", "x-landscape": "1" });
    const page = text(render.args.body);
    expect(page).toContain('<img src="data:image/png;base64,iVBORw0KGgo=">');
    expect(page).not.toContain("vpos-desktop:");
    expect(page).toContain("size: 842pt 595pt");
    expect(save.args).toMatchObject({ "x-name": "Stock-Value-20260305-140709.pdf", "x-filter-name": "PDF", "x-filter-ext": "pdf" });
    expect(text(save.args.body)).toBe("%PDF-1.7");
  });

  it("answers null for a cancelled dialog and writes nothing else", async () => {
    const host = fakeHost({ file_save_as: null });
    expect(await exportReport(shop().client, DOC, "csv")).toBeNull();
    expect(host.calls.map((c) => c.command)).toEqual(["file_save_as"]);
  });

  it("prints the inlined page through the print dialog on portrait A4", async () => {
    fakeHost({ image_read: LOGO });
    // The dialog is the system's: here it ends as soon as it is asked for.
    const pages: string[] = [];
    const watch = new MutationObserver(() => {
      const frame = document.querySelector("iframe");
      if (!frame?.contentWindow || pages.length > 0) return;
      pages.push(frame.srcdoc);
      const view = frame.contentWindow;
      view.focus = () => undefined;
      view.print = () => void view.dispatchEvent(new Event("afterprint"));
    });
    watch.observe(document.body, { childList: true });
    try {
      expect(await exportReport(shop().client, { ...DOC, landscape: false }, "print")).toBeNull();
    } finally {
      watch.disconnect();
    }
    expect(pages).toHaveLength(1);
    expect(pages[0]).toContain("data:image/png;base64,iVBORw0KGgo=");
    expect(pages[0]).toContain("size: 595pt 842pt");
    expect(pages[0]).not.toContain("size: 842pt 595pt");
    expect(document.querySelector("iframe")).toBeNull();
  });

  it("lets a failure through for the menu to tell", async () => {
    fakeHost({ file_save_as: hostFailure("file.write_failed") });
    await expect(exportReport(shop().client, DOC, "excel")).rejects.toBeInstanceOf(HostCommandError);
    const refused = fakeShop({ reportFile: refuse("export.too_large") });
    await expect(exportReport(refused.client, DOC, "csv")).rejects.toMatchObject({ code: "export.too_large" });
  });
});

describe("the text of a failed export", () => {
  it.each([
    ["a worker refusal", { code: "export.too_large" }, "The export is too large for one file."],
    ["a host key the catalogue holds", new HostCommandError("file_save_as", "file.bad_name"), "This file name cannot be used. Choose a name without slashes or special characters."],
    ["a host key it does not", new HostCommandError("file_save_as", "file.not_chosen"), "Something went wrong. Please try again."],
    ["a plain host text", new HostCommandError("print_to_pdf", "no screen"), "Something went wrong. Please try again."],
  ])("%s", (_, failure, shown) => expect(exportFailureText(failure)).toBe(shown));
});

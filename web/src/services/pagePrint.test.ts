// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeHost, hostFailure } from "../../testing/fakeHost";
import { inlinePrintPictures, oneJobAtATime, printPage, savedFileName, savePdf, savePng, wrapPaper } from "./pagePrint";

afterEach(() => vi.unstubAllGlobals());

const text = (body: unknown) => new TextDecoder().decode(Uint8Array.from(body as Uint8Array));

describe("paper rules", () => {
  it("turns a landscape A4 page with a second rule that follows the first", () => {
    const page = wrapPaper("<html><head><title>Bill</title></head><body>x</body></html>", "A4", true);
    const first = page.indexOf("size: 595pt 842pt");
    const second = page.indexOf("size: 842pt 595pt");
    expect(first).toBeGreaterThan(0);
    expect(second).toBeGreaterThan(first);
    expect(page.indexOf("</style></head>")).toBeGreaterThan(second);  // just before the head ends
  });

  it("gives a 58 mm roll a 156 pt body with 9 pt text and 4 pt margins", () => {
    const page = wrapPaper("<head></head><body>x</body>", "T58");
    expect(page).toContain("size: 164pt 842pt; margin: 4pt;");
    expect(page).toContain("html, body { width: 156pt; margin: 0; } body { font-size: 9pt; }");
    expect(wrapPaper("<head></head>", "A5")).not.toContain("font-size");
  });

  it("puts the rules in front of a page without a head", () => {
    expect(wrapPaper("<p>no head</p>", "Letter")).toMatch(/^<style>@page \{ size: 612pt 792pt; margin: 0pt; \}<\/style><p>/);
  });
});

describe("saved file names", () => {
  it.each([
    ["INV/2024 #15", "pdf", "INV-2024-15.pdf"],
    ["  Stock 2026.01  ", "png", "Stock-2026.01.png"],
    ["#%&*", "pdf", "document.pdf"],
    ["..hidden-", "pdf", "hidden.pdf"],
    ["රිසිට්", "pdf", "document.pdf"],
    ["a_b-c", "pdf", "a_b-c.pdf"],
  ])("%s saves as %s", (name, ext, expected) => expect(savedFileName(name, ext)).toBe(expected));
});

describe("page output through the host", () => {
  it("saves a PDF: the wrapped page to print_to_pdf, its bytes to the save dialog", async () => {
    const pdf = new Uint8Array([...new TextEncoder().encode("%PDF-1.5 ...")]);
    const host = fakeHost({ print_to_pdf: pdf, file_save_as: "/home/shop/INV-2024-15.pdf" });
    expect(await savePdf("<head></head><p>bill</p>", "A4", "INV/2024 #15", true)).toBe("/home/shop/INV-2024-15.pdf");
    const [render, save] = host.calls;
    expect(render.command).toBe("print_to_pdf");
    expect(render.args).toMatchObject({ "x-paper": "A4", "x-landscape": "1" });
    expect(text(render.args.body)).toContain("size: 842pt 595pt");
    expect(save.command).toBe("file_save_as");
    expect(save.args).toMatchObject({ "x-name": "INV-2024-15.pdf", "x-filter-name": "PDF document", "x-filter-ext": "pdf" });
    expect(text(save.args.body)).toBe("%PDF-1.5 ...");
  });

  it("saves a PNG of the page as it is, and a cancelled dialog answers null", async () => {
    const host = fakeHost({ capture_png: new Uint8Array([0x89, 0x50]), file_save_as: null });
    expect(await savePng("<p>bill</p>", 595, "Bill 7")).toBeNull();
    expect(host.calls[0].args).toMatchObject({ "x-width-pt": "595" });
    expect(text(host.calls[0].args.body)).toBe("<p>bill</p>");
    expect(host.calls[1].args).toMatchObject({ "x-name": "Bill-7.png", "x-filter-name": "PNG picture" });
  });

  it("prints silently with the printer's name escaped, and without one fails before calling the host", async () => {
    const host = fakeHost({ print_html: null });
    await printPage("<p>bill</p>", { paper: "A5", copies: 2, silent: true, printer: "Front & Back ක" });
    expect(host.calls[0].args).toMatchObject({ "x-printer": "Front & Back ක", "x-paper": "A5", "x-copies": "2" });
    expect(host.calls[0].args).not.toHaveProperty("x-landscape");
    await expect(printPage("<p>", { paper: "A4", copies: 1, silent: true, printer: null })).rejects.toMatchObject({
      text: "print.no_printer",
    });
    expect(host.calls).toHaveLength(1);
    host.answer("print_html", hostFailure("print.timeout"));
    await expect(printPage("<p>", { paper: "A4", copies: 1, silent: true, printer: "P" })).rejects.toMatchObject({
      text: "print.timeout",
    });
  });

  it("inlines the stored pictures and leaves a missing logo as an empty spot", async () => {
    fakeHost({
      image_read: (args: Record<string, unknown>) =>
        args.name === "logo-1.png" ? hostFailure("image.missing") : new Uint8Array([0xff, 0xd8, 0xff, 0x01]),
    });
    const page = await inlinePrintPictures(
      '<img src="vpos-desktop:images/logo-1.png"><img src="vpos-desktop:images/tea.jpg">',
    );
    expect(page).toContain('src="data:image/png;base64,iVBORw0KGgo');  // the 1 x 1 blank picture
    expect(page).toContain('src="data:image/jpeg;base64,/9j/AQ=="');
    expect(page).not.toContain("vpos-desktop:");
  });
});

describe("one page job at a time", () => {
  it("ignores a second job while one runs, and takes the next once it ended", async () => {
    const run = oneJobAtATime();
    let release!: () => void;
    const first = run(() => new Promise<string>((r) => (release = () => r("first"))));
    expect(await run(async () => "second")).toBeUndefined();
    release();
    expect(await first).toBe("first");
    expect(await run(async () => "third")).toBe("third");
  });
});

// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { fakeHost, hostFailure } from "../../testing/fakeHost";
import {
  buildJob,
  logText,
  loggedSend,
  receiptError,
  ReceiptError,
  receiptLog,
  RECEIPT_DEFAULTS,
  send,
  targetOptions,
  type ReceiptSettings,
  type SendStep,
} from "./receiptSending";

const RAW: ReceiptSettings = { ...RECEIPT_DEFAULTS, connection: "raw", printer: "Counter" };
const BYTES = new Uint8Array([0x1b, 0x40, 0x41]);

beforeEach(() => receiptLog.clear());

describe("receipt errors", () => {
  it.each([
    ["a host code", "print.no_printer", "print.no_printer", "The printer is not on this PC."],
    ["a serial code, written for this PC", "print.port_missing", "print.port_missing", "The serial port is not on this PC."],
    ["an unknown text", "socket closed", "print.unexpected", "The printer could not be used: socket closed"],
    ["nothing at all", "", "print.unexpected", "The printer could not be used: unknown"],
    ["the unexpected code itself", "print.unexpected", "print.unexpected", "The printer could not be used: print.unexpected"],
  ])("%s", (_, text, code, message) => {
    const error = receiptError(new Error(text));
    expect([error.code, error.message]).toEqual([code, message]);
    expect(error.hint).not.toBe("");
  });

  it("keeps an error that already is one", () => {
    const error = new ReceiptError("print.too_big");
    expect(receiptError(error)).toBe(error);
  });
});

describe("sending", () => {
  it("with the page connection fails at the first step", async () => {
    const host = fakeHost();
    const steps: SendStep[] = [];
    await expect(send({ kind: "blocks", blocks: [] }, RECEIPT_DEFAULTS, { onStep: (s) => steps.push(s) })).rejects.toMatchObject({
      code: "print.no_target",
    });
    expect(steps).toEqual(["target"]);
    expect(host.calls).toEqual([]);
  });

  it("a removed printer fails when checked, before anything is built", async () => {
    const host = fakeHost({ list_printers: [{ name: "Office", isDefault: true }] });
    const steps: SendStep[] = [];
    await expect(send({ kind: "blocks", blocks: [] }, RAW, { onStep: (s) => steps.push(s) })).rejects.toMatchObject({
      code: "print.no_printer",
    });
    expect(steps).toEqual(["target", "found"]);
    expect(host.calls.map((c) => c.command)).toEqual(["list_printers"]);
  });

  it("sends ready bytes as they are, reporting every step, and a failing listener changes nothing", async () => {
    const host = fakeHost({ list_printers: [{ name: "Counter", isDefault: false }], print_raw_printer: null });
    const steps: SendStep[] = [];
    const result = await send({ kind: "blocks", blocks: [] }, RAW, {
      ready: BYTES,
      onStep: (s) => {
        steps.push(s);
        throw new Error("listener fault");
      },
    });
    expect(result.bytes).toBe(3);
    expect(steps).toEqual(["target", "found", "prepare", "send", "done"]);
    const sent = host.calls.find((c) => c.command === "print_raw_printer")!;
    expect(sent.args["x-printer"]).toBe("Counter");
    expect(new Uint8Array(sent.args.body as ArrayBuffer)).toEqual(BYTES);
  });

  it("paces a serial port by the saved speed", async () => {
    const host = fakeHost({ list_serial_ports: [{ name: "/dev/ttyUSB0" }], print_raw_serial: null });
    const serial: ReceiptSettings = { ...RECEIPT_DEFAULTS, connection: "serial", port: "/dev/ttyUSB0", baud: 19200, speed: "slower" };
    await send({ kind: "blocks", blocks: [] }, serial, { ready: BYTES });
    const sent = host.calls.find((c) => c.command === "print_raw_serial")!;
    expect([sent.args["x-port"], sent.args["x-baud"], sent.args["x-chunk"], sent.args["x-delay"]]).toEqual([
      "/dev/ttyUSB0",
      "19200",
      "128",
      "50",
    ]);
  });

  it("a host failure text becomes its receipt error", async () => {
    fakeHost({ list_printers: [{ name: "Counter", isDefault: false }], print_raw_printer: hostFailure("print.raw_refused") });
    await expect(send({ kind: "blocks", blocks: [] }, RAW, { ready: BYTES })).rejects.toMatchObject({
      code: "print.raw_refused",
      message: "This printer does not accept raw receipt data.",
    });
  });
});

describe("building a job", () => {
  const failingDraw = async () => {
    throw new Error("no canvas");
  };

  it("a bill that cannot be drawn prints its blocks as text, with the saved wrapper", async () => {
    const host = fakeHost({ receipt_lines_to_draw: [], receipt_blocks_escpos: BYTES });
    const blocks = [{ kind: "text", text: "Total" }];
    const bytes = await buildJob({ kind: "document", html: "<p>bill</p>", blocks }, { ...RAW, copies: 2, cut: false }, {}, { drawHtml: failingDraw });
    expect(bytes).toEqual(BYTES);
    const call = host.calls.find((c) => c.command === "receipt_blocks_escpos")!;
    expect(call.args).toMatchObject({ blocks, paper: 80, codePage: "cp858", job: { copies: 2, cut: false, drawer: false } });
    expect(call.args.job).not.toHaveProperty("feed");
  });

  it("a picture job without blocks fails as not prepared", async () => {
    fakeHost();
    await expect(buildJob({ kind: "document", html: "<p>bill</p>" }, RAW, {}, { drawHtml: failingDraw })).rejects.toMatchObject({
      code: "print.render_failed",
    });
  });

  it("a drawn document becomes averaged bands at the saved darkness; overrides win over the saved wrapper", async () => {
    const host = fakeHost({ receipt_raster_escpos: BYTES });
    const drawn: number[] = [];
    await buildJob(
      { kind: "document", html: "<p>bill</p>", blocks: [] },
      { ...RAW, darkness: 6, render: "sharp" },
      { paper: 58, copies: 1, feed: 0, drawer: true },
      {
        drawHtml: async (_html, _css, dots, scale) => {
          drawn.push(dots, scale);
          return { width: dots, height: 1, pixels: new Uint8Array(dots) };
        },
      },
    );
    expect(drawn).toEqual([384, 2]);
    const call = host.calls.find((c) => c.command === "receipt_raster_escpos")!;
    expect(call.args).toMatchObject({
      "x-paper": "58",
      "x-mode": "average",
      "x-darkness": "6",
      "x-copies": "1",
      "x-feed": "0",
      "x-drawer": "1",
      "x-cut": "1",
    });
  });

  const CABLE = [{ kind: "text", text: "Cable" }];
  const cases: [string, { html: string; blocks?: unknown[]; plain?: boolean; mode?: "text" }, string, boolean][] = [
    ["a bill with blocks is drawn from its roll page, restyled", { html: "<p>bill page</p>", blocks: CABLE }, "Cable", true],
    ["a bill with blocks in text mode is still a picture", { html: "<p>bill page</p>", blocks: CABLE, mode: "text" }, "Cable", true],
    ["a plain page is drawn as it is", { html: "<p>test page</p>", blocks: CABLE, plain: true }, "test page", false],
    ["a page without blocks is drawn as it is", { html: "<p>test page</p>" }, "test page", true],
  ];
  it.each(cases)("%s", async (_, { mode, ...job }, shows, restyled) => {
    fakeHost({ receipt_raster_escpos: BYTES });
    const pages: string[] = [];
    await buildJob({ kind: "document", ...job }, { ...RAW, mode: mode ?? "picture" }, {}, {
      drawHtml: async (html, _css, dots) => {
        pages.push(html);
        return { width: dots, height: 1, pixels: new Uint8Array(dots) };
      },
    });
    expect(pages).toHaveLength(1);
    expect(pages[0]).toContain(shows);
    expect(pages[0].includes("-webkit-text-stroke")).toBe(restyled);
    expect(pages[0].includes("@font-face")).toBe(shows === "Cable");
  });

  it("a plain page with blocks prints as text in text mode", async () => {
    const host = fakeHost({ receipt_lines_to_draw: [], receipt_blocks_escpos: BYTES });
    await buildJob({ kind: "document", html: "<p/>", blocks: [], plain: true }, { ...RAW, mode: "text" }, {}, { drawHtml: failingDraw });
    expect(host.calls.map((c) => c.command)).toEqual(["receipt_lines_to_draw", "receipt_blocks_escpos"]);
  });
});

describe("the log", () => {
  it("keeps the newest 50, newest first, and reads as one line each", async () => {
    fakeHost({ list_printers: [] });
    for (let i = 1; i <= 51; i++) {
      await loggedSend(`Bill ${i}`, { kind: "blocks", blocks: [] }, RAW).catch(() => undefined);
    }
    const entries = receiptLog.entries();
    expect(entries).toHaveLength(50);
    expect([entries[0].action, entries[49].action]).toEqual(["Bill 51", "Bill 2"]);
    const text = logText([
      { at: Date.UTC(2026, 0, 2, 3, 4, 5), action: "Bill d1", bytes: 120, ms: 40, error: null },
      { at: Date.UTC(2026, 0, 2, 13, 0, 9), action: "Test", bytes: null, ms: 7, error: { code: "print.empty", message: "There was nothing to print." } },
    ]);
    expect(text).toBe("03:04:05 Bill d1 bytes=120 ms=40 ok\n13:00:09 Test bytes=- ms=7 ERROR print.empty: There was nothing to print.");
  });
});

describe("target options", () => {
  const found = [{ value: "POS58", label: "POS58" }];
  it.each([
    ["nothing saved", null, "ready", ["Not chosen", "POS58"]],
    ["saved and found", "POS58", "ready", ["Not chosen", "POS58"]],
    ["saved, missing", "Old", "ready", ["Not chosen", "Old (not found on this PC)", "POS58"]],
    ["saved, still listing", "Old", "loading", ["Not chosen", "Old"]],
  ] as const)("%s", (_, saved, state, labels) => {
    expect(targetOptions(saved, state, state === "ready" ? found : []).map((o) => o.label)).toEqual(labels);
  });
});

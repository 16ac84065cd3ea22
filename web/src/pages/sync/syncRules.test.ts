import { describe, expect, it } from "vitest";
import { DomainError } from "../../data/domainError";
import { HostCommandError } from "../../services/hostCommands";
import { checkValues } from "./integrationRules";
import {
  checkRows,
  checkSummary,
  clockTime,
  failureNotice,
  setupView,
  statusButton,
  summaryText,
  syncErrorText,
  syncFailureOutcome,
  syncNowOutcome,
  whenText,
  type SyncStatusView,
} from "./syncRules";

const base: SyncStatusView = {
  phase: "idle",
  lastSync: null,
  error: null,
  pending: 0,
  limitReset: null,
  inShop: true,
  paused: false,
  approved: true,
};
const AT = Date.UTC(2026, 11, 18, 9, 5);

describe("status button", () => {
  it.each<[string, Partial<SyncStatusView>, string, string]>([
    ["running-beats-error", { phase: "running", error: "offline" }, "syncing", "Syncing..."],
    ["error", { phase: "error", error: "offline" }, "error", "Sync failed: No internet connection. Connect and try again."],
    ["error-unknown-code", { phase: "error", error: "teapot" }, "error", "Sync failed: Unexpected answer from the server. Try again shortly."],
    ["not-in-shop", { inShop: false, pending: 3 }, "off", "Sync starts once this PC is in the shop"],
    ["not-approved", { approved: false }, "off", "Sync starts once this PC is in the shop"],
    ["paused-beats-pending", { paused: true, pending: 2 }, "off", "Sync is turned off on this PC. Changes are kept and sent once it is on again."],
    ["one-change", { pending: 1, lastSync: AT }, "idle", "Sync now. 1 change waits"],
    ["many-changes", { pending: 12 }, "idle", "Sync now. 12 changes wait"],
    ["synced-before", { lastSync: AT }, "idle", `Sync now. Last sync ${whenText(AT)}`],
    ["never", {}, "idle", "Sync now"],
  ])("%s", (_id, change, state, label) => {
    expect(statusButton({ ...base, ...change })).toEqual({ state, label });
  });
});

describe("failure texts", () => {
  it.each<[string, string | null, number | null, string]>([
    ["offline", "offline", null, "No internet connection. Connect and try again."],
    ["blocked", "blocked", null, "This network cannot reach the VORN POS server. Try another network."],
    ["server-error", "server_error", null, "The server answered with an error. Try again shortly."],
    ["bad-answer", "bad_answer", null, "Unexpected answer from the server. Try again shortly."],
    ["account-code", "device_rejected", null, "This PC was not approved."],
    ["team-code", "member_exists", null, "This person is already staff of this shop."],
    ["unknown-code", "nope", null, "Unexpected answer from the server. Try again shortly."],
    ["no-code", null, null, "Unexpected answer from the server. Try again shortly."],
    ["worker-key", "permission.denied", null, "You do not have permission to do this. Ask the owner."],
    [
      "waiting",
      "sync_waiting",
      null,
      "Waiting for the other device to finish sending. Your changes here were sent. Keep that device online, then sync again.",
    ],
    [
      "daily-limit-with-time",
      "daily_limit",
      AT,
      `The VORN POS server has done all it can for today. Sync starts again at ${clockTime(AT)}. Sales and everything else keep working on this PC.`,
    ],
  ])("%s", (_id, code, reset, text) => {
    expect(syncErrorText(code, reset)).toBe(text);
  });

  it("shows the daily limit as information while its window is open, other failures as errors", () => {
    const now = AT - 60_000;
    expect(failureNotice("daily_limit", AT, now)).toEqual({ tone: "info", text: syncErrorText("daily_limit", AT) });
    // A refusal inside the window (the controller ran nothing) still names when sync resumes.
    expect(failureNotice(null, AT, now).tone).toBe("info");
    expect(failureNotice("offline", null, now)).toEqual({ tone: "error", text: syncErrorText("offline") });
    expect(failureNotice("offline", AT - 120_000, now).tone).toBe("error");
  });

  it("reads the code of a worker refusal and of a host command's failure text", () => {
    expect(syncFailureOutcome(new DomainError("server_busy"), null, AT).text).toBe(
      "The VORN POS server is busy. It is tried again in a few minutes.",
    );
    expect(syncFailureOutcome(new HostCommandError("integrations_list", "forbidden"), null, AT).text).toBe(
      "You do not have permission to do this.",
    );
  });

  it.each<[string, unknown, boolean, string | null]>([
    ["synced", { kind: "synced", first: false }, false, "Synced"],
    ["first-on-page", { kind: "synced", first: true }, true, "Sync is on. The shop's records are being sent to the shop online."],
    ["first-from-button", { kind: "synced", first: true }, false, "Synced"],
    ["shop-empty", { kind: "shop_empty" }, true, "The shop owner has not set up the shop yet. Ask the owner to open VORN POS on their own device and turn on online sync, then try again."],
    ["needs-join-says-nothing", { kind: "needs_join", head: 4 }, true, null],
    ["not-approved", null, false, null],
  ])("sync now answer %s", (_id, result, page, text) => {
    expect(syncNowOutcome(result, page)?.text ?? null).toBe(text);
  });
});

describe("data check", () => {
  const local = {
    "party:client": 3,
    "party:supplier": 1,
    staff: 2,
    product: 40,
    "document:invoice": 12,
    payment: 9,
    tax: 2,
    document_line: 30,
    warranty_cover: 1,
  };

  it("groups the kinds, the other kinds by label, and marks a row only when the online count is known and not equal", () => {
    const groups = checkRows({ local, online: { "party:client": 3, product: 41, tax: 2, document_line: 30, payment: 9, staff: 2, "party:supplier": 1, "document:invoice": 12 }, error: null }, true);
    expect(groups.map((g) => g.title)).toEqual(["People", "Products and stock", "Sales", "Purchases and expenses", "Other records"]);
    expect(groups[4].rows.map((r) => [r.label, r.here, r.online])).toEqual([
      ["Document lines", 30, 30],
      ["Taxes", 2, 2],
      ["Warranty cover", 1, 0],
    ]);
    const differing = groups.flatMap((g) => g.rows).filter((r) => r.differs).map((r) => r.key);
    expect(differing).toEqual(["product", "warranty_cover"]);
    // A kind this PC lacks still shows in its group, counted 0 on both sides.
    expect(groups[3].rows[0]).toMatchObject({ key: "document:purchase", here: 0, online: 0, differs: false });
  });

  it("leaves a split kind unknown when the shop counts only its whole table", () => {
    const groups = checkRows({ local, online: { party: 4, product: 40, "document:invoice": 12 }, error: null }, true);
    const rows = groups.flatMap((g) => g.rows);
    expect(rows.find((r) => r.key === "party:client")).toMatchObject({ online: null, differs: false });
    expect(rows.find((r) => r.key === "document:invoice")).toMatchObject({ online: 12, differs: false });
    // A kind the shop does not name has none there; the whole-table count is no row of its own.
    expect(rows.find((r) => r.key === "payment")).toMatchObject({ online: 0, differs: true });
    expect(rows.some((r) => r.key === "party")).toBe(false);
  });

  it.each<[string, { online: Record<string, number> | null; error: string | null } | null, boolean, string]>([
    ["counting", null, true, "Counting the records..."],
    ["sync-off", { online: { product: 1 }, error: null }, false, "Sync is off, so only the records on this PC are counted."],
    ["online-failed", { online: null, error: "offline" }, true, "The shop's records online could not be counted. No internet connection. Connect and try again."],
    ["all-match", { online: { ...local }, error: null }, true, "All records match the shop online."],
    ["one-differs", { online: { ...local, staff: 3 }, error: null }, true, "1 kind of record differs from the shop online."],
    ["two-differ", { online: { ...local, staff: 3, tax: 0 }, error: null }, true, "2 kinds of record differ from the shop online."],
  ])("summary %s", (_id, partial, syncOn, text) => {
    const answer = partial && { local, ...partial };
    const rows = answer ? checkRows(answer, syncOn).flatMap((g) => g.rows) : [];
    expect(summaryText(checkSummary(answer, syncOn, rows))).toBe(text);
    // While sync is off no row compares with the shop.
    if (!syncOn) expect(rows.every((r) => r.online === null && !r.differs)).toBe(true);
  });
});

describe("setup screens", () => {
  const status = (setup: unknown, phase = "off", shopRecords: number | null = null) => ({ phase, shopRecords, limitReset: null, setup });
  it.each<[string, ReturnType<typeof status>, boolean, ReturnType<typeof setupView>]>([
    ["none", status(null), false, { screen: "none" }],
    ["other-shop-owner", status({ state: "otherShop" }), false, { screen: "otherShop" }],
    ["other-shop-by-phase-staff", status(null, "otherShop"), true, { screen: "otherShop" }],
    ["staff-checking", status({ state: "checking", ownRecords: 5 }), true, { screen: "staff", state: "checking" }],
    ["staff-empty", status({ state: "staffEmpty" }), true, { screen: "staff", state: "staffEmpty" }],
    ["staff-waiting", status({ state: "staffWaiting" }), true, { screen: "staff", state: "staffWaiting" }],
    ["staff-failed", status({ state: "failed", code: "offline" }), true, { screen: "staff", state: "failed", reason: "No internet connection. Connect and try again." }],
    ["owner-checking-empty-pc", status({ state: "checking", ownRecords: 0 }), false, { screen: "ownerChecking" }],
    ["owner-checking-own-records", status({ state: "checking", ownRecords: 7 }), false, { screen: "none" }],
    ["owner-ask", status({ state: "ask", shopRecords: 120, ownRecords: 7 }), false, { screen: "join", shopRecords: 120, ownRecords: 7 }],
    ["owner-failed", status({ state: "failed", code: "blocked" }), false, { screen: "ownerFailed", reason: "This network cannot reach the VORN POS server. Try another network." }],
    ["owner-needs-join-from-a-run", status(null, "needsJoin", 40), false, { screen: "join", shopRecords: 40, ownRecords: 0 }],
    ["ask-is-not-for-staff", status({ state: "ask", shopRecords: 1, ownRecords: 0 }), true, { screen: "none" }],
  ])("%s", (_id, s, staffPc, view) => {
    expect(setupView(s, staffPc)).toEqual(view);
  });
});

describe("integration keys", () => {
  const fields = [
    { key: "cloudName", label: "Cloud name", secret: false, placeholder: "" },
    { key: "apiSecret", label: "API secret", secret: true, placeholder: "" },
  ];
  it.each<[string, Record<string, string>, Record<string, string> | null, Record<string, string>]>([
    ["trimmed", { cloudName: "  shop ", apiSecret: "s3cret\n" }, { cloudName: "shop", apiSecret: "s3cret" }, {}],
    ["blank-is-missing", { cloudName: "   ", apiSecret: "x" }, null, { cloudName: "Enter Cloud name" }],
    ["every-field-named", {}, null, { cloudName: "Enter Cloud name", apiSecret: "Enter API secret" }],
  ])("%s", (_id, typed, values, errors) => {
    expect(checkValues(fields, typed)).toEqual({ values, errors });
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  button,
  click,
  fakeHost,
  fakeShop,
  field,
  fieldMessage,
  getByRole,
  hostFailure,
  queryByRole,
  renderRoutes,
  rows,
  until,
} from "../../../testing/pageKit";
import type { StaffSession } from "../../shell/access";
import type { RepairRecord, RepairRow } from "./queries";

const row = (number: string, extra: Partial<RepairRow> = {}): RepairRow => ({
  id: number.toLowerCase(),
  number,
  receivedOn: "2026-01-02",
  partyName: "Alice",
  partyPhone: "0771234567",
  device: "Laptop Dell XPS",
  serial: null,
  technicianName: null,
  status: "received",
  estimate: 250000,
  invoiceNumber: null,
  cursor: [number],
  ...extra,
});

const record = (extra: Partial<RepairRecord> = {}): RepairRecord => ({
  id: "rj1",
  number: "RJ1",
  partyId: "alice",
  receivedOn: "2026-01-02",
  deviceType: "laptop",
  deviceOther: null,
  brand: "Dell",
  model: "XPS",
  serial: "SN-1",
  accessories: ["charger"],
  accessoriesOther: null,
  condition: null,
  faults: "No power",
  workToDo: null,
  instructions: null,
  technicianId: null,
  estimate: 250000,
  approvedAmount: null,
  status: "in_progress",
  invoiceDocumentId: null,
  deliveredOn: null,
  photos: [],
  createdAt: 1,
  updatedAt: 1,
  version: 1,
  ...extra,
});

const jobView = (job: RepairRecord) => ({
  job,
  partyName: "Alice",
  partyPhone: "0771234567",
  technicianName: null,
  history: [{ id: "e1", status: "received", note: null, byName: null, at: 1767225600000 }],
  advances: [],
  advanceTotal: 0,
  appliedTotal: 0,
  invoice: null,
  methods: [{ id: "cash", name: "Cash", kind: "cash" }],
  defaultMethodId: "cash",
});

const seller: StaffSession = {
  mode: true,
  ownPc: false,
  active: { id: "s1", role: "cashier", permissions: ["sales.create"] },
  linkedPartnerId: null,
};

describe("repair pages", { timeout: 20_000 }, () => {
  it("lists jobs under their tabs with counts and asks again for another tab", async () => {
    const { shop } = await renderRoutes({
      at: "/repairs",
      shop: fakeShop({
        repairPage: (a: { status: string }) => ({ rows: a.status === "delivered" ? [row("RJ3", { status: "delivered" })] : [row("RJ1")], more: false }),
        repairCounts: { open: 1, all: 2, received: 1, delivered: 1 },
        repairStaff: [{ id: "ravi", name: "Ravi" }],
      }),
    });
    await until(() => expect(rows("Repair jobs")).toHaveLength(1));
    expect(rows("Repair jobs")[0]).toEqual(
      expect.arrayContaining(["RJ1", "Alice · 0771234567", "Laptop Dell XPS", "Received"]),
    );
    expect(button(/Open/).textContent).toContain("1");
    await click(button(/Delivered/));
    await until(() => expect(rows("Repair jobs")[0]).toEqual(expect.arrayContaining(["RJ3", "Delivered"])));
    expect(shop.queries.filter((q) => q.name === "repairPage").at(-1)?.args.status).toBe("delivered");
  });

  it("moves a job with the approved amount prefilled from the estimate", async () => {
    const { shop } = await renderRoutes({
      at: "/repairs/rj1",
      shop: fakeShop({ repairJob: jobView(record()), repairStatus: null }),
    });
    await until(() => expect(button("Change Status")).toBeTruthy());
    await click(button("Change Status"));
    const dialog = getByRole("dialog", "Change Status");
    expect(dialog).toBeTruthy();
    // In progress now: the first choice is Received, which asks no approval; Waiting for Approval does.
    const status = field("Status") as HTMLSelectElement;
    status.value = "waiting_approval";
    status.dispatchEvent(new Event("change", { bubbles: true }));
    await until(() => expect((field("Approved Amount") as HTMLInputElement).value).toBe("Rs 2,500.00"));
    await click(button("Save"));
    await until(() => expect(shop.commands.some((c) => c.name === "repairStatus")).toBe(true));
    expect(shop.commands.find((c) => c.name === "repairStatus")?.args).toEqual({
      id: "rj1",
      status: "waiting_approval",
      note: null,
      approvedAmount: 250000,
    });
  });

  it("offers no way back from Delivered to a user who may not void, and no edit or delete", async () => {
    await renderRoutes({
      at: "/repairs/rj1",
      shop: fakeShop({ repairJob: jobView(record({ status: "delivered", deliveredOn: "2026-01-05" })) }),
      session: seller,
    });
    await until(() => expect(button("Change Status")).toBeTruthy());
    expect(queryByRole("button", "Edit")).toBeNull();
    expect(queryByRole("button", "Delete")).toBeNull();
    expect(queryByRole("button", "Mark as Delivered")).toBeNull();
    await click(button("Change Status"));
    expect(getByRole("dialog", "Change Status").textContent).toContain(
      "A delivered job can go back to Ready for Collection only for a user who may void sales.",
    );
  });

  it("marks a job delivered after asking", async () => {
    const { shop } = await renderRoutes({
      at: "/repairs/rj1",
      shop: fakeShop({ repairJob: jobView(record({ status: "ready" })), repairStatus: null }),
    });
    await until(() => expect(button("Mark as Delivered")).toBeTruthy());
    await click(button("Mark as Delivered"));
    await click(button("Yes, Delivered"));
    await until(() => expect(document.body.textContent).toContain("Marked as Delivered"));
    expect(shop.commands.find((c) => c.name === "repairStatus")?.args).toEqual({ id: "rj1", status: "delivered" });
  });

  it("refuses a new job without a customer under the field and sends nothing", async () => {
    const { shop } = await renderRoutes({
      at: "/repairs/new",
      shop: fakeShop({
        repairForm: {
          job: null,
          partyName: null,
          locked: false,
          nextNumber: "RJ4",
          staff: [{ id: "ravi", name: "Ravi" }],
          defaultTechnicianId: "ravi",
          methods: [{ id: "cash", name: "Cash", kind: "cash" }],
          defaultMethodId: "cash",
        },
        repairCreate: { id: "rj4" },
      }),
    });
    await until(() => expect((field("Technician") as HTMLSelectElement).value).toBe("ravi"));
    await click(button("Save"));
    await until(() => expect(fieldMessage(field("Customer"))).toBe("Choose a customer for the repair job."));
    expect(shop.commands.some((c) => c.name === "repairCreate")).toBe(false);
  });

  describe("photos", () => {
    afterEach(() => vi.unstubAllGlobals());
    // A loaded preview is an <img> with its address; one not read is an empty frame.
    const preview = (n: number) => document.querySelector(`[alt="Photo ${n}"], [aria-label="Photo ${n}"]`)?.getAttribute("src");

    it("previews each stored photo, keeps an unreadable one's place, and saves without a removed one", async () => {
      let made = 0;
      vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => `blob:photo-${++made}`, revokeObjectURL: () => undefined }));
      const host = fakeHost({
        image_read: (a: { name: string }) => (a.name === "front.jpg" ? new Uint8Array([0xff, 0xd8, 0xff, 0xe0]) : hostFailure("image.not_found")),
      });
      const photos = ["vpos-desktop:images/front.jpg", "vpos-desktop:images/gone.jpg"];
      const { shop } = await renderRoutes({
        at: "/repairs/rj1/edit",
        shop: fakeShop({
          repairForm: {
            job: record({ photos }),
            partyName: "Alice",
            locked: false,
            nextNumber: "RJ2",
            staff: [],
            defaultTechnicianId: null,
            methods: [{ id: "cash", name: "Cash", kind: "cash" }],
            defaultMethodId: "cash",
          },
          repairUpdate: null,
        }),
      });
      await until(() => expect(preview(1)).toBe("blob:photo-1"));
      expect(getByRole("img", "Photo 2").getAttribute("src")).toBeNull();
      expect(preview(2)).toBeNull();
      expect(host.calls.filter((c) => c.command === "image_read").map((c) => c.args.name).sort()).toEqual(["front.jpg", "gone.jpg"]);

      await click(button("Remove photo 1"));
      await until(() => expect(preview(1)).toBeNull());
      expect(preview(2)).toBeUndefined();
      await click(button("Save"));
      await until(() => expect(shop.commands.some((c) => c.name === "repairUpdate")).toBe(true));
      expect((shop.commands.find((c) => c.name === "repairUpdate")?.args.input as { photos: string[] }).photos).toEqual([photos[1]]);
    });

    it("shows the job's photos on its page", async () => {
      vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => "blob:front", revokeObjectURL: () => undefined }));
      fakeHost({ image_read: new Uint8Array([0x89, 0x50, 0x4e, 0x47]) });
      await renderRoutes({
        at: "/repairs/rj1",
        shop: fakeShop({ repairJob: jobView(record({ photos: ["vpos-desktop:images/front.png"] })) }),
      });
      await until(() => expect(preview(1)).toBe("blob:front"));
    });
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  alertText,
  allByRole,
  button,
  click,
  fakeHost,
  fakeShop,
  field,
  fieldMessage,
  getByRole,
  isChecked,
  link,
  press,
  queryByRole,
  refuse,
  renderRoutes,
  settle,
  type,
  until,
} from "../../../testing/pageKit";
import type { ColourState, TemplateDraft, TemplateState } from "./queries";

const toastTexts = () => [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent);
const previewFrame = () => document.querySelector<HTMLIFrameElement>('iframe[title="Bill preview"]');

const DRAFT: TemplateDraft = {
  template: "template15",
  hidden: [],
  invoiceTheme: "#3989c6",
  billBlackWhite: false,
  paidDatewise: true,
  showTotalQty: false,
  outstandingMode: "off",
  showAmountInWords: false,
  amountWordFormat: "millions",
  amountWordMajor: "",
  amountWordMinor: "",
  groupByCategory: false,
  invoiceImagePdf: true,
  estimateImagePdf: true,
  warrantyOnBill: true,
};

const STATE: TemplateState = {
  draft: DRAFT,
  templates: [
    { id: "template10", label: "Template 1" },
    { id: "template15", label: "Template 2" },
    { id: "classic", label: "Template 3" },
    { id: "compact", label: "Compact" },
  ],
  productCategories: true,
  signedBy: "Nimal",
};

const COLOUR: ColourState = {
  invoiceTheme: "#3989c6",
  billBlackWhite: false,
  follows: true,
  effective: "#12883e",
  followColor: "#12883e",
};

// The preview answers with the draft it was asked for, so a test can read it from the frame.
const previewOf = (args: { draft: TemplateDraft }) => ({
  html: `<html><head></head><body>${args.draft.template} ${args.draft.invoiceTheme} ${args.draft.billBlackWhite ? "bw" : ""} hidden:${args.draft.hidden.join(",")}</body></html>`,
});

function shopWith(more: Record<string, unknown> = {}) {
  return fakeShop({
    templateState: STATE,
    documentColourState: COLOUR,
    templatePreview: previewOf,
    templateSave: (d: TemplateDraft) => d,
    documentColourSave: null,
    ...more,
  });
}

async function open(at: string, shop = shopWith()) {
  fakeHost({});
  await renderRoutes({ at, shop });
  await until(() => expect(previewFrame()?.srcdoc ?? "").toContain("template15"));
  return shop;
}

describe("invoice template page", { timeout: 20_000 }, () => {
  it("previews the unsaved choices and saves the whole draft only once something changed", async () => {
    const shop = await open("/settings/invoice-template");
    expect(queryByRole("button", "Save")).toBeNull();
    expect(link(/Document Colour/).textContent).toContain("Same as app theme");
    expect(link(/Document Colour/).getAttribute("href")).toBe("/settings/document-colour");

    type(field("Template") as HTMLSelectElement, "compact");
    await click(getByRole("switch", "Balance"));
    await click(getByRole("switch", "Serial Number"));
    await until(() => expect(previewFrame()!.srcdoc).toContain("compact #3989c6  hidden:sr,balance"));
    expect(isChecked(getByRole("switch", "Balance"))).toBe(false);

    await click(button("Save"));
    await until(() => expect(toastTexts()).toContain("Saved"));
    const saves = shop.commands.filter((c) => c.name === "templateSave");
    expect(saves.map((c) => c.args)).toEqual([{ ...DRAFT, template: "compact", hidden: ["sr", "balance"] }]);
  });

  it("offers the words fields with amount in words, refuses names over 30 characters, and groups only with categories", async () => {
    const shop = await open("/settings/invoice-template", shopWith({ templateState: { ...STATE, productCategories: false } }));
    expect(queryByRole("switch", "Group items by category")).toBeNull();
    expect(queryByRole("textbox", "Currency name")).toBeNull();
    await click(getByRole("switch", "Show amount in words"));
    type(field("Currency name") as HTMLInputElement, "R".repeat(31));
    await settle();
    expect(fieldMessage(field("Currency name"))).toBe("That value is not allowed for this setting.");
    await click(button("Save"));
    // The save is held: the refusal shows above the form as well as under the field.
    expect(allByRole("alert").map((a) => a.textContent)).toEqual([
      "That value is not allowed for this setting.",
      "That value is not allowed for this setting.",
    ]);
    expect(shop.commands.some((c) => c.name === "templateSave")).toBe(false);

    type(field("Currency name") as HTMLInputElement, "Rupees");
    type(field("Number system") as HTMLSelectElement, "lakhs");
    await click(button("Save"));
    await settle(50);
    expect(shop.commands.find((c) => c.name === "templateSave")?.args).toMatchObject({
      showAmountInWords: true,
      amountWordMajor: "Rupees",
      amountWordFormat: "lakhs",
    });
  });

  it("a refused save keeps the draft and says why; failed reads and previews show their texts", async () => {
    await open("/settings/invoice-template", shopWith({ templateSave: refuse("organization.invalid_template") }));
    type(field("Template") as HTMLSelectElement, "classic");
    await click(button("Save"));
    await until(() => expect(alertText(getByRole("region", "Invoice Template Settings"))).toBe("This template does not exist."));
    expect((field("Template") as HTMLSelectElement).value).toBe("classic");
    expect(button("Save")).toBeTruthy();

    document.body.innerHTML = "";
    fakeHost({});
    await renderRoutes({ at: "/settings/invoice-template", shop: shopWith({ templatePreview: refuse("organization.invalid_theme") }) });
    await until(() => expect(alertText()).toBe("Enter a colour like 3989c6."));

    document.body.innerHTML = "";
    fakeHost({});
    await renderRoutes({ at: "/settings/invoice-template", shop: shopWith({ documentColourState: refuse("permission.denied") }) });
    await until(() => expect(alertText()).toBe("You do not have permission to do this. Ask the owner."));
  });
});

describe("document colour page", { timeout: 20_000 }, () => {
  it("a typed colour saves in lower case with black and white off; a bad code shows its text and cannot be saved", async () => {
    const shop = await open("/settings/document-colour", shopWith({ documentColourState: { ...COLOUR, billBlackWhite: true } }));
    expect(isChecked(getByRole("radio", "Black & White"))).toBe(true);
    expect(queryByRole("button", "Save")).toBeNull();

    type(field("Colour code") as HTMLInputElement, "12345");
    await settle();
    expect(fieldMessage(field("Colour code"))).toBe("Enter a colour like 3989c6");
    expect(queryByRole("button", "Save")).toBeNull();

    type(field("Colour code") as HTMLInputElement, "#1A2B3C");
    await until(() => expect(previewFrame()!.srcdoc).toContain("template15 #1a2b3c "));
    expect(isChecked(getByRole("radio", "Black & White"))).toBe(false);
    await click(button("Save"));
    await until(() => expect(toastTexts()).toContain("Saved"));
    expect(shop.commands.filter((c) => c.name === "documentColourSave").map((c) => c.args)).toEqual([
      { invoiceTheme: "#1a2b3c", billBlackWhite: false },
    ]);
  });

  it("the swatches move with the arrow keys, wrapping at the ends, and 'Same as app theme' stores the default colour", async () => {
    const shop = await open("/settings/document-colour", shopWith({ documentColourState: { ...COLOUR, invoiceTheme: "#000000", follows: false, effective: "#000000" } }));
    const last = getByRole("radio", "#000000");
    expect(isChecked(last)).toBe(true);
    last.focus();
    press("ArrowRight", {}, last);
    await settle();
    expect(document.activeElement).toBe(getByRole("radio", "Same as app theme"));
    await click(getByRole("radio", "Same as app theme"));
    expect((field("Colour code") as HTMLInputElement).value).toBe("3989c6");
    expect(getByRole("img", "Selected colour").style.background).toBe("rgb(18, 136, 62)");
    await click(button("Save"));
    await settle(50);
    expect(shop.commands.filter((c) => c.name === "documentColourSave").map((c) => c.args)).toEqual([
      { invoiceTheme: "#3989c6", billBlackWhite: false },
    ]);
  });
});

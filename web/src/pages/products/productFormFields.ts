// The product form's fields as typed, made from a stored product (or empty, or with a
// scanned barcode), and what a save sends from them.
import { qtyAmount } from "../../data/qty";
import type { ProductInput, ProductRecord, ProductTax } from "./queries";

export interface ProductFormFields {
  name: string;
  code: string;
  categoryId: string;
  brand: string;
  model: string;
  specs: string;
  unit: string;
  description: string;
  kind: "item" | "service";
  saleRate: number | null;
  buyRate: number | null;
  warrantyValue: number | null;
  warrantyUnit: string;
  taxes: ProductTax[];
  barcode: string;
  inventoryEnabled: boolean;
  allowFraction: boolean;
  openingQty: number | null;
  openingCost: number | null;
  openingDate: string | null;
  openingBatchNo: string;
  openingBatchExpiry: string | null;
  minStock: number | null;
  trackSerials: boolean;
  batchMode: string;
  partnerId: string;
}

export function emptyProductFields(barcode = ""): ProductFormFields {
  return {
    name: "",
    code: "",
    categoryId: "",
    brand: "",
    model: "",
    specs: "",
    unit: "",
    description: "",
    kind: "item",
    saleRate: null,
    buyRate: null,
    warrantyValue: null,
    warrantyUnit: "months",
    taxes: [],
    barcode,
    inventoryEnabled: true,
    allowFraction: true,
    openingQty: null,
    openingCost: null,
    openingDate: null,
    openingBatchNo: "",
    openingBatchExpiry: null,
    minStock: null,
    trackSerials: false,
    batchMode: "off",
    partnerId: "",
  };
}

const orNull = (n: number) => (n === 0 ? null : n);

export function productFieldsOf(p: ProductRecord, taxes: ProductTax[]): ProductFormFields {
  return {
    name: p.name,
    code: p.code ?? "",
    categoryId: p.categoryId ?? "",
    brand: p.brand ?? "",
    model: p.model ?? "",
    specs: p.specs ?? "",
    unit: p.unit,
    description: p.description ?? "",
    kind: p.kind,
    saleRate: orNull(p.saleRate),
    buyRate: orNull(p.buyRate),
    warrantyValue: orNull(p.warrantyValue),
    warrantyUnit: p.warrantyUnit,
    taxes,
    barcode: p.barcode ?? "",
    inventoryEnabled: p.inventoryEnabled,
    allowFraction: p.allowFraction,
    openingQty: orNull(p.openingQty),
    openingCost: orNull(p.openingCost),
    openingDate: p.openingDate,
    openingBatchNo: "",
    openingBatchExpiry: null,
    minStock: orNull(p.minStock),
    trackSerials: p.trackSerials,
    batchMode: p.batchMode,
    partnerId: p.partnerId ?? "",
  };
}

const text = (s: string) => (s.trim() === "" ? null : s.trim());

/**
 * The whole form as a save sends it: texts trimmed (empty ones null), empty numbers 0.
 * Opening stock goes only while it is not locked, its batch only with a batch number; the
 * owner only when the shop has partners to choose from.
 */
export function productInputOf(f: ProductFormFields, o: { openingLocked: boolean; owners: boolean }): ProductInput {
  const input: ProductInput = {
    name: f.name.trim(),
    code: text(f.code),
    categoryId: text(f.categoryId),
    brand: text(f.brand),
    model: text(f.model),
    specs: text(f.specs),
    unit: f.unit.trim(),
    description: text(f.description),
    kind: f.kind,
    saleRate: f.saleRate ?? 0,
    buyRate: f.buyRate ?? 0,
    warrantyValue: f.kind === "service" ? 0 : (f.warrantyValue ?? 0),
    warrantyUnit: f.warrantyUnit,
    taxes: f.taxes,
    barcode: text(f.barcode),
    inventoryEnabled: f.inventoryEnabled,
    allowFraction: f.allowFraction,
    minStock: f.minStock ?? 0,
    trackSerials: f.trackSerials,
    batchMode: f.batchMode,
  };
  if (!o.openingLocked) {
    input.openingQty = f.openingQty ?? 0;
    input.openingCost = f.openingCost ?? 0;
    input.openingDate = f.openingDate;
    if (f.batchMode !== "off" && f.openingBatchNo.trim() !== "") {
      input.openingBatch = { batchNo: f.openingBatchNo.trim(), expiryOn: f.openingBatchExpiry };
    }
  }
  if (o.owners) input.partnerId = text(f.partnerId);
  return input;
}

/** The opening stock's value: quantity (thousandths) × rate, rounded to the minor unit. */
export function openingValue(qty: number | null, rate: number | null): number {
  return qty === null || rate === null ? 0 : qtyAmount(rate, qty);
}

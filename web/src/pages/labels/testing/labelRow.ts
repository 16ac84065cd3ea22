// A product row of the labels page for tests: plain values, changed by `more`.
import type { LabelRow } from "../queries";

export const labelRow = (id: string, more: Partial<LabelRow> = {}): LabelRow => ({
  id,
  name: `Product ${id}`,
  code: null,
  barcode: null,
  rate: 100,
  onHand: null,
  variant: "",
  trackSerials: false,
  category: null,
  createdAt: 0,
  updatedAt: 0,
  warrantyValue: 0,
  warrantyUnit: "months",
  ...more,
});

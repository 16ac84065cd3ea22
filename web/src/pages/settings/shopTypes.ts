// The shop types in the order the shop type page offers them, with what each one is for.
export const SHOP_TYPES = [
  { id: "general", title: "General Store", hint: "Everyday products: a name, a code, prices, taxes and stock." },
  { id: "grocery", title: "Grocery", hint: "Adds brands and batches with their expiry dates." },
  { id: "clothing", title: "Clothing", hint: "Adds brands, technical details, and sizes and colours." },
  { id: "hardware", title: "Hardware", hint: "Adds brands, models and warranties." },
  {
    id: "computer",
    title: "Computer Shop",
    hint: "Adds brands, models, technical details, warranties and serial numbers, and turns PC builds on.",
  },
  {
    id: "mobile",
    title: "Mobile Shop",
    hint: "Adds brands, models, technical details, warranties and serial numbers, and turns PC builds on.",
  },
] as const;

export const shopTypeTitle = (id: string) => SHOP_TYPES.find((t) => t.id === id)?.title ?? id;

// The product form's fields in their fixed order; the first three listed here are always shown.
export const PRODUCT_FIELDS = [
  "image",
  "name",
  "code",
  "category",
  "brand",
  "model",
  "specs",
  "unit",
  "description",
  "saleRate",
  "buyRate",
  "warranty",
  "trackSerials",
  "batch",
  "variants",
  "taxes",
  "barcode",
  "inventory",
] as const;

export const ALWAYS_SHOWN = new Set<string>(["name", "unit", "saleRate"]);

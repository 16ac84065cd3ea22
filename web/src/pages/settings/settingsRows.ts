// The rows of the settings home, as data: one line per setting page in display order. A
// row shows once its route has a page in the route table, so a page built later joins the
// home by adding its route; the row itself stays here.
import {
  Bell,
  Boxes,
  Cctv,
  CloudUpload,
  Cpu,
  CreditCard,
  DatabaseBackup,
  Download,
  FileText,
  History,
  Images,
  Info,
  Languages,
  LayoutDashboard,
  ListChecks,
  LockKeyhole,
  Monitor,
  MonitorSmartphone,
  Palette,
  Percent,
  Plug,
  Printer,
  ReceiptText,
  ScrollText,
  Settings2,
  ShieldCheck,
  Store,
  Tags,
  TabletSmartphone,
  Trash2,
  Truck,
  Upload,
  Users,
  Landmark,
  HandCoins,
  Wrench,
  type LucideIcon,
} from "lucide-react";
import { picturesSettingsEntry } from "../pictures/public";

export type RowGroup = "general" | "business" | "documents" | "devices" | "app";

export interface SettingsRow {
  group: RowGroup;
  id: string;
  // Where the row leads; a row without one opens a dialog of the home.
  route: string | null;
  title: string;
  hint: string;
  icon: LucideIcon;
  // Shown only while this PC is a touch terminal.
  touchOnly?: boolean;
}

export const GROUP_HEADINGS: Record<RowGroup, string> = {
  general: "GENERAL",
  business: "BUSINESS",
  documents: "DOCUMENTS & MORE",
  devices: "DEVICES & DATA",
  app: "APP",
};

export const GROUP_ORDER: RowGroup[] = ["general", "business", "documents", "devices", "app"];

const row = (group: RowGroup, id: string, route: string | null, title: string, hint: string, icon: LucideIcon): SettingsRow => ({
  group,
  id,
  route,
  title,
  hint,
  icon,
});

export const SETTINGS_ROWS: SettingsRow[] = [
  row("general", "primary", "/settings/primary", "Primary Settings", "Tax id name, formats, and how new documents start", Settings2),
  row("general", "pin", "/settings/pin", "PIN Lock", "Ask for a PIN when the app opens or locks", LockKeyhole),
  row("general", "template", "/settings/invoice-template", "Invoice Template Settings", "Choose the look of your bills", FileText),
  row("general", "profile", "/settings/profile", "Invoice Header and Footer", "Business name, logo, address and signature", Store),
  row("general", "taxes", "/settings/tax-discount", "Discount & Tax Settings", "Tax rates and how discounts apply", Percent),
  row("general", "dataCheck", "/settings/data-check", "Data Check", "Look for problems in the shop's data", ShieldCheck),
  row("business", "shopType", "/settings/shop-type", "Shop Type", "The kind of shop and the product fields it uses", Store),
  row("business", "builds", "/settings/feature/builds", "PC Build", "Computer builds and their default warranty", Cpu),
  row("business", "cctv", "/settings/feature/cctv", "CCTV Projects", "Camera installation projects", Cctv),
  row("business", "repairs", "/settings/feature/repairs", "Repair Service", "Repair jobs, technician and terms", Wrench),
  row("business", "inventory", "/settings/feature/inventory", "Inventory Management", "Stock tracking, alerts, valuation and batches", Boxes),
  row("business", "payment-methods", "/settings/feature/payment", "Payment Mode Settings", "Cash, bank and other ways of paying", CreditCard),
  row("documents", "delivery", "/settings/feature/delivery", "Delivery Note Settings", "Delivery notes and what they show", Truck),
  row("documents", "credit", "/settings/feature/credit", "Credit Note Settings", "Credit notes for returns and corrections", ReceiptText),
  row("documents", "commission", "/settings/feature/commission", "Commission Settings", "Commission on sales and how it is valued", HandCoins),
  row("documents", "productCategory", "/settings/feature/productCategory", "Product Categorization Setting", "Group products into categories", Tags),
  row("documents", "clientCategory", "/settings/feature/clientCategory", "Client / Supplier Categorization Setting", "Group clients and suppliers into categories", Users),
  row("documents", "reorder", "/settings/feature/reorder", "Reorder Management Setting", "Suggestions for what to buy again", ListChecks),
  row("devices", "printer", "/settings/printer", "Printer Settings", "Receipt, bill and label printers of this PC", Printer),
  row("devices", "banking", "/settings/banking", "Banking Details & PayPal.Me", "Bank details printed on your bills", Landmark),
  row("devices", "backup", "/settings/backup", "Backup and Restore", "Keep copies of your data and bring them back", DatabaseBackup),
  row("devices", "sync", "/settings/sync", "Online Sync", "Share the shop's data between devices", CloudUpload),
  row("devices", "integrations", "/settings/integrations", "Integrations", "Connect other services", Plug),
  row("devices", "reminders", "/settings/reminders", "Reminders", "Due payments, low stock and other reminders", Bell),
  row("devices", "export", "/settings/export", "Export", "Save your data as files", Download),
  row("devices", "batch", "/settings/batch-upload", "Batch Upload", "Add many products at once from a file", Upload),
  row("devices", "oldPos", "/settings/old-pos-import", "Import from Earlier POS", "Bring in the data of an earlier point-of-sale program", History),
  row("devices", "clearData", "/settings/clear-data", "Clear Data", "Remove the shop's data from this PC", Trash2),
  row("app", "homeScreen", "/settings/home", "Home Screen", "What the dashboard shows", LayoutDashboard),
  row("app", "fields", null, "Manage Fields in Documents", "Field names, custom fields and product fields", ListChecks),
  row("app", "language", "/settings/language", "Language (English)", "The language of the app", Languages),
  row("app", "display", "/settings/display", "Display Size", "Make everything larger or smaller", Monitor),
  row("app", "terminal", "/settings/terminal", "Terminal Type", "Keyboard and mouse, or a touch screen", TabletSmartphone),
  { ...row("app", "customerDisplay", "/settings/customer-display", "Customer Display", "A second screen facing the customer", MonitorSmartphone), touchOnly: true },
  row("app", "terms", "/settings/terms", "Please Note / Terms and Conditions", "Terms printed on your documents", ScrollText),
  row("app", "images", picturesSettingsEntry.route, picturesSettingsEntry.label, picturesSettingsEntry.hint, Images),
  row("app", "about", "/settings/about", "About", "Version and open-source libraries", Info),
];

// Added at the end of the app group for those who may change the shop's settings.
export const THEME_ROW: SettingsRow = row("app", "theme", null, "Theme", "Choose the mode and the colour of the app", Palette);

// The links of the fields dialog, each shown once its page exists.
export const FIELD_LINKS: { route: string; title: string }[] = [
  { route: "/settings/rename-fields", title: "Rename Fields" },
  { route: "/settings/custom-fields", title: "Custom Fields" },
  { route: "/settings/item-fields", title: "Item Fields" },
  { route: "/settings/product-fields", title: "Product Fields" },
];

// A row matches an empty search, or one whose trimmed text its title or hint holds,
// whatever the letter case.
export function rowMatches(r: Pick<SettingsRow, "title" | "hint">, search: string): boolean {
  const needle = search.trim().toLocaleLowerCase();
  if (needle === "") return true;
  return r.title.toLocaleLowerCase().includes(needle) || r.hint.toLocaleLowerCase().includes(needle);
}

export interface RowFilter {
  search: string;
  // The route has a page in the route table.
  available: (route: string) => boolean;
  // The current staff member may open the route.
  mayOpen: (route: string) => boolean;
  manage: boolean;
  // This PC is a touch terminal.
  touch: boolean;
}

// The rows to show, in group order: matching, allowed and available; the theme row last.
export function visibleRows(rows: SettingsRow[], f: RowFilter): SettingsRow[] {
  const shown = rows.filter((r) => {
    if (!rowMatches(r, f.search)) return false;
    if (r.touchOnly && !f.touch) return false;
    if (r.route === null) return f.manage;
    return f.available(r.route) && f.mayOpen(r.route);
  });
  shown.sort((a, b) => GROUP_ORDER.indexOf(a.group) - GROUP_ORDER.indexOf(b.group));
  if (f.manage && rowMatches(THEME_ROW, f.search)) shown.push(THEME_ROW);
  return shown;
}

// An e-mail address cut to 40 characters, keeping its domain part where it can.
export function shortEmail(email: string): string {
  if (email.length <= 40) return email;
  const at = email.lastIndexOf("@");
  let tail = at >= 0 ? email.slice(at) : email.slice(-20);
  if (tail.length > 36) tail = tail.slice(-36);
  return `${email.slice(0, 37 - tail.length)}...${tail}`;
}

export interface AccountFacts {
  name: string | null;
  email: string | null;
}

export const NOT_SIGNED_IN = "Not signed in";
export const SIGN_IN = "Sign in to your account";

// What the account card shows: initials, a name line and an e-mail line.
export function accountCard(a: AccountFacts): { initials: string; name: string; email: string } {
  const name = a.name?.trim() ?? "";
  const email = a.email?.trim() ?? "";
  const words = name.split(/\s+/).filter(Boolean);
  const initials =
    words.length > 0
      ? (words[0][0] + (words.length > 1 ? words[words.length - 1][0] : "")).toUpperCase()
      : email !== ""
        ? email[0].toUpperCase()
        : "";
  const shownName = name !== "" ? name : email !== "" ? email.split("@")[0] : NOT_SIGNED_IN;
  return { initials, name: shownName, email: email !== "" ? shortEmail(email) : SIGN_IN };
}

// The sidebar menu: a fixed tree of entries that point at routes; every entry has a route
// (a page, or a placeholder until its area is built). The tree itself never changes.
import type { LucideIcon } from "lucide-react";
import {
  BarChart3,
  Boxes,
  ClipboardList,
  Cctv,
  CreditCard,
  FileText,
  HandCoins,
  Home,
  Package,
  Receipt,
  Settings,
  ShoppingCart,
  Truck,
  UserCircle,
  Users,
  Wallet,
  Wrench,
  Cpu,
} from "lucide-react";

export interface MenuLeaf {
  id: string;
  label: string;
  icon: LucideIcon;
  route: string;
}

export interface MenuGroup {
  id: string;
  label: string;
  icon: LucideIcon;
  children: MenuLeaf[];
}

export type MenuEntry = MenuLeaf | MenuGroup;

export interface MenuSection {
  label?: string;
  entries: MenuEntry[];
}

export const isGroup = (entry: MenuEntry): entry is MenuGroup => "children" in entry;

const slug = (label: string) => label.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-|-$/g, "");

function leaves(prefix: string, icon: LucideIcon, items: [string, string][]): MenuLeaf[] {
  return items.map(([label, route]) => ({ id: `${prefix}${slug(label)}`, label, icon, route }));
}

function group(id: string, label: string, icon: LucideIcon, items: [string, string][]): MenuGroup {
  return { id, label, icon, children: leaves(`${id}-`, icon, items) };
}

function leaf(id: string, label: string, icon: LucideIcon, route: string): MenuLeaf {
  return { id, label, icon, route };
}

const camel = (label: string) =>
  label
    .split(/\s+/)
    .filter((w) => w !== "and" && w !== "by")
    .map((w, i) => (i === 0 ? w.toLowerCase() : w[0].toUpperCase() + w.slice(1).toLowerCase()))
    .join("");

const REPORT_LEAVES: [string, string][] = [
  ["Ledger", "/reports/ledger"],
  ["Daily Summary", "/reports/daily-summary"],
  ["Profit and Loss", "/reports/profit-loss"],
  ["Cash Flow", "/reports/cash-flow"],
  ["Sales Payments", "/reports/sales-payment"],
  ["Purchase Payments", "/reports/purchase-payment"],
  ["Sales Details", "/reports/detailed-sales"],
  ["Purchase Details", "/reports/detailed-purchase"],
  ["Top Clients", "/reports/sales-clients"],
  ["Top Products", "/reports/sales-products"],
  ["Invoice Aging", "/reports/aging"],
  ["Collections", "/reports/collections"],
  ["Sales History", "/reports/history"],
  ["Sales Returns", "/reports/sales-return"],
  ["Sale Orders", "/reports/sale-orders"],
  ["Purchase Orders", "/reports/purchase-orders"],
  ["Expenses", "/reports/expense"],
  ["Commission", "/reports/commission"],
  ["Payment Modes", "/reports/payment-mode"],
  ["Tax Report", "/reports/tax"],
  ["Tax Summary", "/reports/tax-summary"],
  ["Product Report", "/reports/product"],
  ["Product Movement", "/reports/product-movement"],
  ["Reorder", "/reports/reorder"],
  ["Inactive Customers", "/reports/inactive-customers"],
  ["Build Profit", "/reports/build-profit"],
  ["Expiring Warranties", "/reports/warranty-expiring"],
  ["Warranty Register", "/reports/warranty-register"],
  ["Stock by Serial", "/reports/stock-by-serial"],
  ["Stock by Batch", "/reports/stock-by-batch"],
  ["Batch Expiry", "/reports/batch-expiring"],
];

export const REPORTS_ICON = BarChart3;

export const MENU: MenuSection[] = [
  { entries: [leaf("home", "Dashboard", Home, "/")] },
  {
    label: "Sales",
    entries: [
      group("g-invoices", "Invoices", FileText, [
        ["New Invoice", "/invoices/new"],
        ["Quick Invoice", "/invoices/quick"],
        ["Recurring", "/invoices/recurring"],
        ["Invoices", "/invoices"],
        ["Sales Return", "/sales-returns/new"],
      ]),
      group("g-estimates", "Estimates", ClipboardList, [
        ["New Estimate", "/estimates/new"],
        ["Quick Estimate", "/estimates/quick"],
        ["Estimates", "/estimates"],
      ]),
      group("g-sale-orders", "Sale Orders", ShoppingCart, [
        ["New Sale Order", "/sale-orders/new"],
        ["Sale Orders", "/sale-orders"],
      ]),
      group("g-delivery-notes", "Delivery Notes", Truck, [
        ["New Delivery Note", "/delivery-notes/new"],
        ["Delivery Notes", "/delivery-notes"],
      ]),
      leaf("credit-notes", "Credit Notes", Receipt, "/credit-notes"),
      group("g-payments", "Payments", CreditCard, [
        ["New Payment", "/payments/new"],
        ["Payments", "/payments"],
      ]),
    ],
  },
  {
    label: "Buying",
    entries: [
      group("g-purchases", "Purchases", ShoppingCart, [
        ["New Purchase", "/purchases/new"],
        ["Purchases", "/purchases"],
        ["Purchase Return", "/purchase-returns/new"],
      ]),
      group("g-purchase-orders", "Purchase Orders", ClipboardList, [
        ["New Purchase Order", "/purchase-orders/new"],
        ["Purchase Orders", "/purchase-orders"],
      ]),
      group("g-expenses", "Expenses", Wallet, [
        ["New Expense", "/expenses/new"],
        ["Expenses", "/expenses"],
      ]),
    ],
  },
  {
    label: "Stock",
    entries: [
      group("inventory", "Inventory", Package, [
        ["Products", "/products"],
        ["Stock", "/inventory"],
        ["Adjust Stock", "/inventory/adjust"],
        ["Stock Take", "/inventory/stock-take"],
        ["Print Labels", "/inventory/labels"],
        ["Low Stock", "/inventory/alerts"],
        ["Stock Value", "/inventory/valuation"],
        ["Serial Lookup", "/serials"],
        ["Warranty Claims", "/claims"],
      ]),
      group("g-builds", "PC Build", Cpu, [
        ["New Build", "/builds/new"],
        ["Builds", "/builds"],
      ]),
      group("g-cctv", "CCTV Projects", Cctv, [
        ["New Project", "/cctv/new"],
        ["Projects", "/cctv"],
      ]),
      group("g-repairs", "Repair Service", Wrench, [
        ["New Repair Job", "/repairs/new"],
        ["Repair Jobs", "/repairs"],
      ]),
    ],
  },
  {
    label: "People",
    entries: [
      leaf("clients", "Clients", Users, "/clients"),
      leaf("suppliers", "Suppliers", Boxes, "/suppliers"),
      leaf("partners", "Partners", HandCoins, "/partners"),
    ],
  },
  {
    label: "Staff",
    entries: [
      leaf("payroll", "Payroll", Wallet, "/payroll"),
      leaf("commission", "Commission", HandCoins, "/commission"),
    ],
  },
  {
    entries: [
      {
        id: "reports",
        label: "Reports",
        icon: REPORTS_ICON,
        children: REPORT_LEAVES.map(([label, route]) => ({
          id: `reports-${camel(label)}`,
          label,
          icon: REPORTS_ICON,
          route,
        })),
      },
      { id: "account", label: "Account", icon: UserCircle, children: leaves("account-", UserCircle, [["Profile", "/account"]]) },
      {
        id: "sub-users",
        label: "Users",
        icon: Users,
        children: leaves("sub-users-", Users, [
          ["Manage Users", "/sub-users"],
          ["Switch User", "/switch-user"],
        ]),
      },
      leaf("settings", "Settings", Settings, "/settings"),
    ],
  },
];

export interface MenuFilter {
  repairs: boolean;
  cctv: boolean;
  salesCreate: boolean;
}

/** The menu's leaves in menu order, duplicates by route dropped. */
export function menuLeaves(menu: MenuSection[] = MENU): MenuLeaf[] {
  const seen = new Set<string>();
  const out: MenuLeaf[] = [];
  for (const section of menu) {
    for (const entry of section.entries) {
      for (const l of isGroup(entry) ? entry.children : [entry]) {
        if (seen.has(l.route)) continue;
        seen.add(l.route);
        out.push(l);
      }
    }
  }
  return out;
}

/**
 * The menu as the sidebar shows it: every entry, but for the repair and CCTV groups, which
 * show only when the shop turns them on and the user may create sales. An entry the user
 * may not open stays and opens the no-access page.
 */
export function visibleMenu(filter: MenuFilter, menu: MenuSection[] = MENU): MenuSection[] {
  const out: MenuSection[] = [];
  for (const section of menu) {
    const entries = section.entries.filter((entry) => {
      if (entry.id === "g-repairs") return filter.repairs && filter.salesCreate;
      if (entry.id === "g-cctv") return filter.cctv && filter.salesCreate;
      return true;
    });
    if (entries.length > 0) out.push({ ...section, entries });
  }
  return out;
}

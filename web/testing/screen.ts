// Finding things on the page as a person would: by their role and the name a screen reader
// would read (a button's text, a field's label, a dialog's title), never by class or
// markup; hidden parts are not seen. And acting on them: typing, clicking, pressing keys,
// waiting for the shop's answers. Typing and keys change the page at once; clicks are
// awaited, as what they start often goes on after the click.
import { act } from "react";

type Name = string | RegExp;

const spaced = (text: string) => text.replace(/\s+/g, " ").trim();

function hidden(el: Element): boolean {
  return el.closest("[hidden], [aria-hidden='true']") !== null;
}

// The text a person reads in an element, skipping what is hidden from them.
function readText(node: Node, skip: (el: Element) => boolean = () => false): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? "";
  if (!(node instanceof Element)) return "";
  if (node.hasAttribute("hidden") || node.getAttribute("aria-hidden") === "true" || skip(node)) return "";
  return [...node.childNodes].map((child) => readText(child, skip)).join("");
}

function implicitRole(el: Element): string | null {
  const tag = el.tagName.toLowerCase();
  if (/^h[1-6]$/.test(tag)) return "heading";
  switch (tag) {
    case "button":
      return "button";
    case "a":
      return el.hasAttribute("href") ? "link" : null;
    case "input": {
      const type = (el.getAttribute("type") ?? "text").toLowerCase();
      if (["button", "submit", "reset", "image"].includes(type)) return "button";
      if (type === "hidden") return null;
      const roles: Record<string, string> = {
        checkbox: "checkbox",
        radio: "radio",
        search: "searchbox",
        number: "spinbutton",
        range: "slider",
      };
      return roles[type] ?? "textbox";
    }
    case "textarea":
      return "textbox";
    case "select":
      return el.hasAttribute("multiple") ? "listbox" : "combobox";
    case "ul":
    case "ol":
      return "list";
    case "li":
      return "listitem";
    case "table":
      return "table";
    case "tr":
      return "row";
    case "td":
      return "cell";
    case "th":
      return "columnheader";
    case "dialog":
      return "dialog";
    case "output":
      return "status";
    case "nav":
      return "navigation";
    case "main":
      return "main";
    case "fieldset":
      return "group";
    case "section":
      return el.hasAttribute("aria-label") || el.hasAttribute("aria-labelledby") ? "region" : null;
    default:
      return null;
  }
}

export function roleOf(el: Element): string | null {
  return el.getAttribute("role")?.trim().split(/\s+/)[0] || implicitRole(el);
}

const CONTROLS = "input, select, textarea";
const NAMED_BY_CONTENT = new Set([
  "button",
  "link",
  "tab",
  "menuitem",
  "menuitemcheckbox",
  "menuitemradio",
  "option",
  "cell",
  "gridcell",
  "columnheader",
  "rowheader",
  "heading",
  "checkbox",
  "radio",
  "listitem",
  "status",
  "alert",
]);

// A label's own words: not the control it holds, nor the refusal shown inside it.
function labelWords(label: Element): string {
  return readText(label, (el) => el.matches(CONTROLS) || roleOf(el) === "alert");
}

/** The name a screen reader would read for an element. */
export function accessibleName(el: Element): string {
  const by = el.getAttribute("aria-labelledby");
  if (by) {
    return spaced(
      by
        .split(/\s+/)
        .map((id) => {
          const target = document.getElementById(id);
          return target ? readText(target) : "";
        })
        .join(" "),
    );
  }
  const label = el.getAttribute("aria-label");
  if (label && label.trim() !== "") return spaced(label);
  if (el.matches(CONTROLS)) {
    const labels = [...((el as HTMLInputElement).labels ?? [])];
    if (labels.length > 0) return spaced(labels.map(labelWords).join(" "));
    return spaced(el.getAttribute("title") ?? el.getAttribute("placeholder") ?? "");
  }
  if (el.tagName === "FIELDSET") {
    const legend = el.querySelector(":scope > legend");
    return legend ? spaced(readText(legend)) : "";
  }
  if (el.tagName === "TABLE") {
    const caption = el.querySelector(":scope > caption");
    if (caption) return spaced(readText(caption));
  }
  const role = roleOf(el);
  if (role && NAMED_BY_CONTENT.has(role)) return spaced(readText(el));
  return spaced(el.getAttribute("title") ?? "");
}

const fits = (actual: string, name: Name) => (typeof name === "string" ? actual === spaced(name) : name.test(actual));

/** Every element shown with this role (and name, when given), in document order. */
export function allByRole(role: string, name?: Name, within: ParentNode = document.body): HTMLElement[] {
  return [...within.querySelectorAll<HTMLElement>("*")].filter(
    (el) => roleOf(el) === role && !hidden(el) && (name === undefined || fits(accessibleName(el), name)),
  );
}

function describe(role: string, name: Name | undefined, within: ParentNode): string {
  const shown = allByRole(role, undefined, within).map((el) => JSON.stringify(accessibleName(el)));
  const wanted = name === undefined ? role : `${role} ${typeof name === "string" ? JSON.stringify(name) : name}`;
  return `${wanted}; the page shows ${shown.length ? `${role}s ${shown.join(", ")}` : `no ${role}`}`;
}

/** The one element with this role and name, or null; more than one is an error. */
export function queryByRole(role: string, name?: Name, within: ParentNode = document.body): HTMLElement | null {
  const found = allByRole(role, name, within);
  if (found.length > 1) throw new Error(`More than one ${describe(role, name, within)}`);
  return found[0] ?? null;
}

/** The one element with this role and name; none, or more than one, is an error. */
export function getByRole(role: string, name?: Name, within: ParentNode = document.body): HTMLElement {
  const found = queryByRole(role, name, within);
  if (!found) throw new Error(`No ${describe(role, name, within)}`);
  return found;
}

export const button = (name: Name, within?: ParentNode) => getByRole("button", name, within) as HTMLButtonElement;
export const link = (name: Name, within?: ParentNode) => getByRole("link", name, within) as HTMLAnchorElement;

export type FieldElement = HTMLInputElement & HTMLSelectElement & HTMLTextAreaElement;

const FIELD_ROLES = new Set([
  "textbox",
  "searchbox",
  "combobox",
  "spinbutton",
  "checkbox",
  "switch",
  "radio",
  "listbox",
  "slider",
]);

/** The one form field whose label reads `label`. */
export function field(label: Name, within: ParentNode = document.body): FieldElement {
  const found = [...within.querySelectorAll<HTMLElement>("*")].filter((el) => {
    const role = roleOf(el);
    return role !== null && FIELD_ROLES.has(role) && !hidden(el) && fits(accessibleName(el), label);
  });
  if (found.length !== 1) {
    throw new Error(`${found.length === 0 ? "No" : "More than one"} field labelled ${JSON.stringify(String(label))}`);
  }
  return found[0] as FieldElement;
}

/** Whether a tick box (a checkbox input, or a control with the checkbox or switch role) is ticked. */
export function isChecked(el: Element): boolean {
  if (el instanceof HTMLInputElement && (el.type === "checkbox" || el.type === "radio")) return el.checked;
  return el.getAttribute("aria-checked") === "true";
}

/** The message shown with a field (its refusal): what it is described by, else the alert in its label. */
export function fieldMessage(control: Element): string | null {
  const by = control.getAttribute("aria-describedby");
  const described = (by ?? "")
    .split(/\s+/)
    .map((id) => document.getElementById(id))
    .filter((el) => el !== null);
  if (described.length > 0) return spaced(described.map((el) => readText(el)).join(" "));
  const alert = control.closest("label")?.querySelector('[role="alert"]');
  return alert ? spaced(readText(alert)) : null;
}

/** The text of the one alert shown (within a part of the page), or null. */
export function alertText(within: ParentNode = document.body): string | null {
  const alert = queryByRole("alert", undefined, within);
  return alert ? spaced(readText(alert)) : null;
}

/** The rows of the table (or grid) named `name`, header rows left out, as their cells' texts. */
export function rows(name: Name): string[][] {
  const table = [...allByRole("grid", name), ...allByRole("table", name)];
  if (table.length !== 1) throw new Error(`${table.length === 0 ? "No" : "More than one"} table named ${String(name)}`);
  return allByRole("row", undefined, table[0])
    .filter((row) => !row.querySelector('[role="columnheader"], th'))
    .map((row) =>
      [...row.querySelectorAll("*")]
        .filter((cell) => ["cell", "gridcell", "rowheader"].includes(roleOf(cell) ?? ""))
        .map((cell) => spaced(readText(cell))),
    );
}

/** Types into a field (or chooses an option of a select) as a person would: one change. */
export function type(control: HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement, text: string): void {
  const proto = Object.getPrototypeOf(control) as object;
  const setter = Object.getOwnPropertyDescriptor(proto, "value")!.set!;
  act(() => {
    setter.call(control, text);
    control.dispatchEvent(new Event(control instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}

export async function click(el: HTMLElement): Promise<void> {
  await act(async () => el.click());
}

/** Presses a key on an element (the focused one by default), e.g. press("Enter"), press("s", { ctrlKey: true }). */
export function press(
  key: string,
  modifiers: { ctrlKey?: boolean; shiftKey?: boolean; altKey?: boolean } = {},
  target: EventTarget = document.activeElement ?? document.body,
): void {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...modifiers });
  act(() => void target.dispatchEvent(event));
}

export function focus(el: HTMLElement): void {
  act(() => el.focus());
}

export function blur(el: HTMLElement): void {
  act(() => el.blur());
}

/** Lets the page take what is on its way (the shop's answers, timers) for a moment. */
export const settle = (ms = 20) => act(() => new Promise<void>((resolve) => setTimeout(resolve, ms)));

/** Waits until `check` passes, letting the page settle between tries. */
export async function until(check: () => void, ms = 5000): Promise<void> {
  const end = Date.now() + ms;
  for (;;) {
    try {
      check();
      return;
    } catch (e) {
      if (Date.now() > end) throw e;
      await settle();
    }
  }
}

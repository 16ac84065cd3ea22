// Texts shared with the phone edition name phones; on the desktop they name this PC and
// devices. Whole words and phrases only: "telephone" or "phoneNumber" stay as they are.
const RULES: [string, string][] = [
  ["other phones' ", "other devices' "],
  ["other phones", "other devices"],
  ["another phone", "another device"],
  ["the shop's phones", "the shop's devices"],
  ["owner's phone", "owner's device"],
  ["Each phone", "Each device"],
  ["each phone", "each device"],
  ["This phone", "This PC"],
  ["this phone", "this PC"],
  ["phones", "devices"],
  ["their own phone", "their own device"],
  ["phone", "PC"],
];

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// A phrase matches only where it is not glued to a letter or digit on either side.
const WORD = /[\p{L}\p{N}_]/u;
const PATTERNS = RULES.map(([from, to]) => {
  const before = WORD.test(from[0]) ? "(?<![\\p{L}\\p{N}_])" : "";
  const after = WORD.test(from[from.length - 1]) ? "(?![\\p{L}\\p{N}_])" : "";
  return [new RegExp(`${before}${escape(from)}${after}`, "gu"), to] as const;
});

export function desktopWording(text: string): string {
  let out = text;
  for (const [pattern, to] of PATTERNS) out = out.replace(pattern, to);
  return out;
}

// The notice shown when the database was restored from a safety copy at this start.
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export const RECOVERED_NOTICE_ID = "data-recovered";

const two = (n: number) => String(n).padStart(2, "0");

// "5 Mar 2026, 09:07" in local time.
export function copyTimeText(unixMs: number): string {
  const d = new Date(unixMs);
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}, ${two(d.getHours())}:${two(d.getMinutes())}`;
}

export function recoveredText(unixMs: number): string {
  return `VORN POS restored your data from the safety copy of ${copyTimeText(unixMs)}. Work done on this PC after that time is not in it.`;
}

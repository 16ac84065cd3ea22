// Share texts go to the chat app as a click-to-chat address opened in the system browser.
// The worker writes the text and gives the party's phone as typed; here the phone becomes the
// chat number, and the address is opened through the host's link opener.
import { invoke } from "./hostCommands";

export interface ShareText {
  phone: string | null;
  text: string;
}

// The home country's calling code, put in place of a leading 0 and before a bare 9-digit number.
const HOME_CODE = "94";
const CHAT_ADDRESS = "https://wa.me/";

// The chat number of a phone as typed: its digits; an international number ("+" or "00")
// as written without the "00"; otherwise a leading 0 becomes the home code, and a 9-digit
// number gets the home code in front. Only 10 to 15 digits make a number; else "".
export function chatNumber(phone: string | null): string {
  if (!phone) return "";
  let digits = phone.replace(/\D/g, "");
  if (digits === "") return "";
  const trimmed = phone.trim();
  if (trimmed.startsWith("+") || trimmed.startsWith("00")) {
    if (digits.startsWith("00")) digits = digits.slice(2);
  } else if (digits.startsWith("0")) {
    digits = HOME_CODE + digits.slice(1);
  } else if (digits.length === 9) {
    digits = HOME_CODE + digits;
  }
  return digits.length >= 10 && digits.length <= 15 ? digits : "";
}

// Without a number the path stays empty, so the chat app asks for the contact.
export function chatLink(share: ShareText): string {
  return `${CHAT_ADDRESS}${chatNumber(share.phone)}?text=${encodeURIComponent(share.text)}`;
}

// Opens the chat; a refusal or failure of the opener is thrown for the page to show.
export async function openShareText(share: ShareText): Promise<void> {
  await invoke("plugin:opener|open_url", { url: chatLink(share) });
}

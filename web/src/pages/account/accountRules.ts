// The account pages' rules as plain functions: the texts of the hosted service's failure
// codes, the invite code as typed and as shown, the delete-account question for each role,
// and the staff form's way of joining. The catalogue's account texts are written for the
// phone edition and pass through the desktop wording.
import catalogue from "../../strings/catalogue.json";
import { desktopWording } from "../../shell/desktopWording";
import { HostCommandError } from "../../services/hostCommands";

const CODES: Readonly<Record<string, string>> = catalogue.ui.account.codes;

/** The code a failed account or team command answered with ("offline", "invite_used"...);
 * a failure that is not the host's answer counts as "server". */
export function failureCode(failure: unknown): string {
  if (failure instanceof HostCommandError) return failure.text.trim() || "server";
  if (typeof failure === "object" && failure !== null && "text" in failure && typeof failure.text === "string")
    return failure.text.trim() || "server";
  return "server";
}

/** The sentence shown for a code; an unknown code shows the server's. A sign-in that found
 * no internet says that the first sign-in needs it. */
export function accountText(code: string, during: "signIn" | "other" = "other"): string {
  if (code === "offline" && during === "signIn") return desktopWording(catalogue.ui.account.offlineSignIn);
  return desktopWording(Object.hasOwn(CODES, code) ? CODES[code] : CODES.server);
}

export const TEAM_OFFLINE = "Connect to the internet to change online staff.";

/** What the staff pages show when the team service refused or could not be reached. */
export function teamFailureText(failure: unknown): string {
  const code = failureCode(failure);
  return code === "offline" ? TEAM_OFFLINE : accountText(code);
}

export const INVITE_CODE_LENGTH = 8;
export const INVITE_CODE_SHORT = "The code has 8 letters and numbers.";

/** The code as typed, kept to its letters and digits, upper-cased, at most eight. */
export function inviteCodeOf(typed: string): string {
  return typed
    .toUpperCase()
    .replace(/[^A-Z0-9]/g, "")
    .slice(0, INVITE_CODE_LENGTH);
}

/** The code as shown and sent: four characters, a hyphen, the rest. */
export function showInviteCode(typed: string): string {
  const code = inviteCodeOf(typed);
  return code.length > 4 ? `${code.slice(0, 4)}-${code.slice(4)}` : code;
}

/** The code to send, or the refusal shown under the field when it is short. */
export function checkInviteCode(typed: string): { code: string } | { error: string } {
  const code = inviteCodeOf(typed);
  return code.length === INVITE_CODE_LENGTH ? { code: showInviteCode(code) } : { error: INVITE_CODE_SHORT };
}

export type ShopRole = "owner" | "staff" | null;

/** The question asked before the account is deleted: what is lost depends on the role. */
export function deleteAccountText(role: ShopRole): string {
  if (role === "owner")
    return (
      "Your account and your shop's online data are deleted for every device, and all your staff lose access. " +
      "The data on this PC stays. Save a backup first."
    );
  if (role === "staff") return "You only lose access to the shop. The data on this PC stays.";
  return "Your account is removed from the server. The data on this PC stays.";
}

export const SIGN_OUT_TEXT = "The shop's data stays on this PC. Nothing is deleted.";

// How a new staff member joins: an e-mailed code, a code shown here, or a PIN only.
export type JoinMethod = "email" | "show" | "pin";

export const JOIN_METHODS: { value: JoinMethod; label: string }[] = [
  { value: "email", label: "Email a code" },
  { value: "show", label: "Show a code" },
  { value: "pin", label: "PIN only" },
];

export const defaultJoinMethod = (signedIn: boolean): JoinMethod => (signedIn ? "email" : "pin");

export const INVITE_NEEDS_EMAIL = "Enter their Gmail. The code works only for this Google account.";

// An address with one "@", something before it and a dotted domain after it, no spaces.
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** What an invitation needs before it is asked for: a name and a valid e-mail. */
export function checkInvite(name: string, email: string): { field: "name" | "email"; text: string } | null {
  if (name.trim() === "") return { field: "name", text: "Enter a name." };
  if (!EMAIL.test(email.trim())) return { field: "email", text: INVITE_NEEDS_EMAIL };
  return null;
}

/** The hosted service's sign-in screens: where the account stands, and none while it is in
 * a shop (then the profile shows). */
export type AccountScreen = "loading" | "signIn" | "waiting" | "choose" | "profile";

export function accountScreen(gate: string | undefined): AccountScreen {
  switch (gate) {
    case "signIn":
    case "waiting":
    case "choose":
      return gate;
    case "app":
      return "profile";
    default:
      return "loading";
  }
}

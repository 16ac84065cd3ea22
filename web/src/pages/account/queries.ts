// The account area's calls: all of them host commands (the session, its tokens and the team
// live in the host; the pages see the account's snapshot and never a token). The snapshot
// follows the host's "account-changed" event; a command's own answer shows at once, until
// the next event brings the host's word.
import { useCallback, useEffect, useState } from "react";
import { useAccountSnapshot } from "../../services/account";
import { invoke } from "../../services/hostCommands";
import type { AccountSnapshot } from "../../services/hostCommands.generated";

export type { AccountSnapshot, ShopMembership } from "../../services/hostCommands.generated";

export function useAccount(): { account: AccountSnapshot | null; took: (s: AccountSnapshot) => void } {
  const heard = useAccountSnapshot();
  const [own, setOwn] = useState<AccountSnapshot | null>(null);
  useEffect(() => setOwn(null), [heard]);
  const took = useCallback((s: AccountSnapshot) => setOwn(s), []);
  return { account: own ?? heard, took };
}

/** The account's picture as a data: address fetched by the host, or null. */
export function useAccountPicture(accountId: string | null): string | null {
  const [picture, setPicture] = useState<string | null>(null);
  useEffect(() => {
    setPicture(null);
    if (accountId === null) return;
    let live = true;
    invoke("account_picture").then(
      (p) => live && setPicture(typeof p === "string" && p.startsWith("data:image/") ? p : null),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [accountId]);
  return picture;
}

export const signIn = (marketingConsent: boolean) => invoke("account_sign_in", { marketingConsent });
export const cancelSignIn = () => invoke("account_sign_in_cancel");
export const checkApproval = () => invoke("account_check_approval");
export const signOut = () => invoke("account_sign_out");
export const deleteAccount = () => invoke("account_delete");
export const createShop = (name: string) => invoke("account_create_shop", { name });
export const acceptInvite = (code: string) => invoke("team_accept", { code });
export const refreshAccount = () => invoke("account_refresh", { force: false });
export const deviceName = () => invoke("device_name");

// The browser opens the maker's pages through the host's opener (which admits only its
// allowed https addresses); the page shows the address when it cannot.
export const openInBrowser = (url: string) => invoke("plugin:opener|open_url", { url });

// The owner's team calls, made by the staff pages (pages/account/public.ts).
export type InviteRequest = {
  name: string;
  role: "manager" | "cashier" | "accountant";
  permissions: string[];
  email: string | null;
  deliver: "email" | "show";
};

export interface Invitation {
  id: string;
  name: string;
  email: string | null;
  role: string;
  expiresAt: number;
  sentAt: number | null;
}

export interface TeamMember {
  id: string;
  name: string;
  email: string | null;
  role: "manager" | "cashier" | "accountant";
  permissions: string[];
  status: "active" | "suspended";
  linked: boolean;
}

export async function teamInvite(request: InviteRequest): Promise<{ invite: Invitation; code: string | null }> {
  const answer = (await invoke("team_invite", request)) as { invite?: Invitation; code?: string | null };
  if (!answer?.invite || typeof answer.invite.id !== "string") throw new Error("server");
  return { invite: answer.invite, code: typeof answer.code === "string" ? answer.code : null };
}

export const teamResend = (id: string) => invoke("team_resend", { id });
export const teamRevoke = (id: string) => invoke("team_revoke", { id });
export const teamUpdateMember = (
  id: string,
  patch: { name?: string; role?: TeamMember["role"]; permissions?: string[]; status?: TeamMember["status"] },
) => invoke("team_update_member", { id, ...patch });
export const teamRemoveMember = (id: string) => invoke("team_remove_member", { id });

export async function teamMembers(): Promise<TeamMember[]> {
  const answer = (await invoke("team_list")) as { members?: unknown };
  return Array.isArray(answer?.members) ? (answer.members as TeamMember[]) : [];
}

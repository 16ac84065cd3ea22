// The hosted account's screens while the account is not yet in a shop: sign-in, waiting for
// the owner's approval, and choosing a shop (one's own, or one joined with an invite code).
// They fill the window in the gate frame, over the application, which keeps working
// without an account; "Back" returns to it.
import { useNavigate } from "@tanstack/react-router";
import { ArrowLeft, LoaderCircle } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { GateColumn, GateFrame, GateHero } from "../../shell/GateFrame";
import { Checkbox } from "../../shell/kit/Checkbox";
import { TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { accountText, checkInviteCode, failureCode, showInviteCode } from "./accountRules";
import {
  acceptInvite,
  cancelSignIn,
  checkApproval,
  createShop,
  deviceName,
  openInBrowser,
  signIn,
  signOut,
  type AccountSnapshot,
} from "./queries";
import { PRIVACY_URL } from "./links";

// The waiting screen asks again this often while the window is shown.
const APPROVAL_POLL_MS = 15_000;

export function ScreenFrame({ children }: { children: ReactNode }) {
  return (
    <div className="fixed inset-0 z-40">
      <GateFrame>{children}</GateFrame>
    </div>
  );
}

function BackButton() {
  const navigate = useNavigate();
  return (
    <button type="button" className="btn inline-flex items-center gap-1.5" onClick={() => void navigate({ to: "/" })}>
      <ArrowLeft className="size-4" aria-hidden />
      Back
    </button>
  );
}

function Refusal({ text }: { text: string | null }) {
  return text ? (
    <p role="alert" className="rounded-md border border-red-500/60 px-3 py-2 text-sm text-red-300">
      {text}
    </p>
  ) : null;
}

// Opens a page of the maker's site; when the browser cannot be started the address shows.
export async function openSite(url: string) {
  try {
    await openInBrowser(url);
  } catch {
    toasts.error(`Open ${url} in your browser.`);
  }
}

export function SignInScreen({ account }: { account: AccountSnapshot }) {
  const [consent, setConsent] = useState(false);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const ended = account.endedBy ? accountText(account.endedBy) : null;

  async function start() {
    setBusy(true);
    setFailure(null);
    try {
      const outcome = await signIn(consent);
      if (!outcome.ok && outcome.code !== "cancelled") setFailure(accountText(outcome.code, "signIn"));
    } catch (e) {
      setFailure(accountText(failureCode(e), "signIn"));
    } finally {
      setBusy(false);
    }
  }

  return (
    <ScreenFrame>
      <GateColumn
        label="Sign in"
        action={<BackButton />}
        busy={busy}
        hero={
          <GateHero
            title="Sign in to VORN POS"
            line={
              <p className="text-sm opacity-80">
                An account lets this PC sync with your shop and lets your staff sign in. Sales and everything else work
                on this PC without one.
              </p>
            }
          />
        }
        foot={
          <button type="button" className="btn-link" onClick={() => void openSite(PRIVACY_URL)}>
            Privacy policy
          </button>
        }
      >
        <Refusal text={failure ?? ended} />
        {busy ? (
          <>
            <p className="flex items-center justify-center gap-2 text-sm" role="status">
              <LoaderCircle className="size-4 animate-spin" aria-hidden />
              Finish signing in in your browser.
            </p>
            <button type="button" className="btn gate-action" onClick={() => void cancelSignIn().catch(() => undefined)}>
              Cancel
            </button>
          </>
        ) : (
          <button type="button" className="btn-primary gate-action" onClick={() => void start()}>
            Sign in with Google
          </button>
        )}
        <Checkbox label="Send me news and offers from VORN POS" checked={consent} onChange={setConsent} disabled={busy} />
      </GateColumn>
    </ScreenFrame>
  );
}

function AccountFoot({ account, took }: { account: AccountSnapshot; took: (s: AccountSnapshot) => void }) {
  const [busy, setBusy] = useState(false);
  return (
    <>
      <p className="opacity-80">
        {account.account?.name ? `${account.account.name} · ` : ""}
        {account.account?.email}
      </p>
      <button
        type="button"
        className="btn-link"
        disabled={busy}
        onClick={() => {
          setBusy(true);
          signOut().then(took, (e) => toasts.error(accountText(failureCode(e)))).finally(() => setBusy(false));
        }}
      >
        Sign out
      </button>
    </>
  );
}

export function WaitingScreen({ account, took }: { account: AccountSnapshot; took: (s: AccountSnapshot) => void }) {
  const [pc, setPc] = useState("");
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    deviceName().then(
      (n) => setPc(n.trim() || "This PC"),
      () => setPc("This PC"),
    );
  }, []);

  async function check(quiet: boolean) {
    if (!quiet) setBusy(true);
    try {
      took(await checkApproval());
      setFailure(null);
    } catch (e) {
      if (!quiet) setFailure(accountText(failureCode(e)));
    } finally {
      if (!quiet) setBusy(false);
    }
  }

  // Asked again on a timer while the window is in view.
  useEffect(() => {
    const timer = setInterval(() => {
      if (document.visibilityState === "visible") void check(true);
    }, APPROVAL_POLL_MS);
    return () => clearInterval(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <ScreenFrame>
      <GateColumn
        label="Waiting for approval"
        action={<BackButton />}
        busy={busy}
        hero={
          <GateHero
            title="Waiting for approval"
            line={<p className="text-sm opacity-80">The shop owner must approve this PC before it can use the shop.</p>}
          />
        }
        foot={<AccountFoot account={account} took={took} />}
      >
        <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 rounded-md border border-white/15 px-4 py-3 text-sm">
          <dt className="opacity-70">Account</dt>
          <dd className="truncate">{account.account?.email}</dd>
          <dt className="opacity-70">This PC</dt>
          <dd className="truncate">{pc}</dd>
        </dl>
        <Refusal text={failure} />
        <button type="button" className="btn-primary gate-action" disabled={busy} onClick={() => void check(false)}>
          {busy && <LoaderCircle className="size-4 animate-spin" aria-hidden />}
          Check again
        </button>
      </GateColumn>
    </ScreenFrame>
  );
}

export function ChooseScreen({
  account,
  took,
  onProfile,
}: {
  account: AccountSnapshot;
  took: (s: AccountSnapshot) => void;
  onProfile: () => void;
}) {
  const [code, setCode] = useState("");
  const [codeError, setCodeError] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState<"create" | "join" | null>(null);

  async function create() {
    setBusy("create");
    setFailure(null);
    try {
      took(await createShop(""));
    } catch (e) {
      setFailure(accountText(failureCode(e)));
    } finally {
      setBusy(null);
    }
  }

  async function join() {
    const checked = checkInviteCode(code);
    if ("error" in checked) {
      setCodeError(checked.error);
      return;
    }
    setBusy("join");
    setCodeError(null);
    setFailure(null);
    try {
      const outcome = await acceptInvite(checked.code);
      if (outcome.ok) toasts.success(outcome.shop.name ? `You joined ${outcome.shop.name}.` : "You joined the shop.");
      else setCodeError(accountText(outcome.code));
    } catch (e) {
      setCodeError(accountText(failureCode(e)));
    } finally {
      setBusy(null);
    }
  }

  return (
    <ScreenFrame>
      <GateColumn
        label="Choose your shop"
        action={<BackButton />}
        busy={busy !== null}
        hero={
          <GateHero
            title="Choose your shop"
            line={<p className="text-sm opacity-80">Start a shop of your own, or join a shop with the code its owner gave you.</p>}
          />
        }
        foot={
          <>
            <AccountFoot account={account} took={took} />
            <button type="button" className="btn-link" onClick={onProfile}>
              Account and privacy
            </button>
          </>
        }
      >
        <Refusal text={failure} />
        <button type="button" className="btn-primary gate-action" disabled={busy !== null} onClick={() => void create()}>
          {busy === "create" && <LoaderCircle className="size-4 animate-spin" aria-hidden />}
          Create my own shop
        </button>
        <div className="my-2 flex items-center gap-3 text-xs uppercase opacity-60" aria-hidden>
          <span className="h-px flex-1 bg-white/20" />
          or
          <span className="h-px flex-1 bg-white/20" />
        </div>
        <form
          className="flex flex-col gap-3"
          onSubmit={(e) => {
            e.preventDefault();
            void join();
          }}
        >
          <TextField
            label="Invite code"
            placeholder="ABCD-1234"
            maxLength={9}
            value={code}
            error={codeError}
            onChange={(typed) => {
              setCode(showInviteCode(typed));
              setCodeError(null);
            }}
          />
          <button type="submit" className="btn gate-action" disabled={busy !== null}>
            {busy === "join" && <LoaderCircle className="size-4 animate-spin" aria-hidden />}
            Join the shop
          </button>
        </form>
      </GateColumn>
    </ScreenFrame>
  );
}

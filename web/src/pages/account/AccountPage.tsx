// /account: the hosted account. While the account is not in a shop the sign-in, waiting or
// choose screen shows over the application; once it is, the profile: who is signed in (with
// the account's picture, fetched by the host and shown as a data: address), the shop and
// role, the privacy policy, signing out and deleting the account.
import { ExternalLink, LogOut, ShieldCheck, Trash2, UserRound } from "lucide-react";
import { useState, type ReactNode } from "react";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { toasts } from "../../shell/toasts";
import { accountScreen, accountText, deleteAccountText, failureCode, SIGN_OUT_TEXT } from "./accountRules";
import { ChooseScreen, openSite, SignInScreen, WaitingScreen } from "./AccountScreens";
import { DELETE_ACCOUNT_URL, PRIVACY_URL } from "./links";
import { deleteAccount, signOut, useAccount, useAccountPicture, type AccountSnapshot } from "./queries";

const ROLE_NAMES: Record<string, string> = {
  owner: "Owner",
  manager: "Manager",
  cashier: "Cashier",
  accountant: "Accountant",
};

export default function AccountPage() {
  const { account, took } = useAccount();
  const [profileWithoutShop, setProfileWithoutShop] = useState(false);
  const screen = accountScreen(account?.gate);
  if (!account || screen === "loading") return null;
  if (screen === "signIn") return <SignInScreen account={account} />;
  if (screen === "waiting") return <WaitingScreen account={account} took={took} />;
  if (screen === "choose" && !profileWithoutShop)
    return <ChooseScreen account={account} took={took} onProfile={() => setProfileWithoutShop(true)} />;
  return <Profile account={account} took={took} onBack={screen === "choose" ? () => setProfileWithoutShop(false) : null} />;
}

function Row({ icon, title, line, onClick, danger }: { icon: ReactNode; title: string; line?: string; onClick: () => void; danger?: boolean }) {
  return (
    <li>
      <button
        type="button"
        className={`flex w-full items-center gap-3 px-4 py-3 text-left hover:bg-black/5 dark:hover:bg-white/10 ${danger ? "text-red-600 dark:text-red-400" : ""}`}
        onClick={onClick}
      >
        <span aria-hidden className="shrink-0">
          {icon}
        </span>
        <span className="flex min-w-0 flex-col">
          <span className="font-medium">{title}</span>
          {line && <span className="text-sm text-muted">{line}</span>}
        </span>
      </button>
    </li>
  );
}

function Profile({
  account,
  took,
  onBack,
}: {
  account: AccountSnapshot;
  took: (s: AccountSnapshot) => void;
  onBack: (() => void) | null;
}) {
  const person = account.account;
  const shop = account.shop;
  const picture = useAccountPicture(person?.id ?? null);
  const [asking, setAsking] = useState<"signOut" | "delete" | null>(null);
  const [busy, setBusy] = useState(false);
  const role = shop?.role === "owner" ? "owner" : shop ? "staff" : null;
  const roleName = shop?.role === "owner" ? ROLE_NAMES.owner : shop?.staffRole ? ROLE_NAMES[shop.staffRole] : null;

  async function run(action: () => Promise<AccountSnapshot>, done: string) {
    setBusy(true);
    try {
      const after = await action();
      setAsking(null);
      toasts.success(done);
      took(after);
    } catch (e) {
      setAsking(null);
      toasts.error(accountText(failureCode(e)));
    } finally {
      setBusy(false);
    }
  }

  return (
    <div className="mx-auto flex max-w-2xl flex-col gap-6 p-6">
      {onBack && (
        <button type="button" className="btn-link self-start" onClick={onBack}>
          Back to choosing a shop
        </button>
      )}
      <section aria-label="Signed in as" className="flex items-center gap-4 rounded-lg border border-line bg-panel p-4">
        {picture ? (
          <img src={picture} alt="" className="size-16 shrink-0 rounded-full object-cover" />
        ) : (
          <span aria-hidden className="flex size-16 shrink-0 items-center justify-center rounded-full bg-accent text-on-accent">
            <UserRound className="size-7" />
          </span>
        )}
        <div className="flex min-w-0 flex-col">
          <h2 className="truncate text-lg font-semibold">{person?.name || person?.email}</h2>
          <p className="truncate text-sm text-muted">{person?.email}</p>
          {shop && (
            <p className="truncate text-sm">
              {[shop.name, roleName].filter(Boolean).join(" · ")}
            </p>
          )}
        </div>
      </section>
      <ul className="divide-y divide-line overflow-hidden rounded-lg border border-line bg-panel">
        <Row icon={<ShieldCheck className="size-5" />} title="Privacy policy" onClick={() => void openSite(PRIVACY_URL)} />
        <Row icon={<LogOut className="size-5" />} title="Sign out" line="Sign out of this account on this PC." onClick={() => setAsking("signOut")} />
        <Row icon={<Trash2 className="size-5" />} title="Delete account" danger onClick={() => setAsking("delete")} />
        <Row
          icon={<ExternalLink className="size-5" />}
          title="Delete your account on the web"
          line="The account deletion page of VORN POS."
          onClick={() => void openSite(DELETE_ACCOUNT_URL)}
        />
      </ul>
      <ConfirmDialog
        open={asking === "signOut"}
        title="Sign out?"
        text={SIGN_OUT_TEXT}
        confirmLabel="Sign out"
        busy={busy}
        onCancel={() => setAsking(null)}
        onConfirm={() => run(signOut, "Signed out")}
      />
      <ConfirmDialog
        open={asking === "delete"}
        title="Delete your account?"
        text={deleteAccountText(role)}
        confirmLabel="Delete account"
        destructive
        busy={busy}
        onCancel={() => setAsking(null)}
        onConfirm={() => run(deleteAccount, "Your account was deleted")}
      />
    </div>
  );
}

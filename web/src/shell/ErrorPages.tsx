// The error pages: not found, a page that failed, and a failure above the layout.
import { Link } from "@tanstack/react-router";

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return "Unknown error";
}

function goToDashboard() {
  window.location.hash = "#/";
  window.location.reload();
}

export function NotFoundPage() {
  return (
    <section className="mx-auto max-w-lg p-8 text-center">
      <h2 className="text-xl font-semibold">Page not found</h2>
      <p className="mt-2 text-muted">This page does not exist.</p>
      <Link to="/" className="btn mt-4 inline-block">
        Go to Dashboard
      </Link>
    </section>
  );
}

export function PageErrorPage({ error, root = false }: { error: unknown; root?: boolean }) {
  return (
    <section role="alert" className="mx-auto max-w-lg p-8 text-center">
      <h2 className="text-xl font-semibold">Something went wrong</h2>
      <p className="mt-2 text-muted">
        {root
          ? "VORN POS could not open this screen. Your shop data is safe. Reload to try again."
          : "This page could not open. Your shop data is safe. Reload the page, or go to the Dashboard."}
      </p>
      <p className="mt-3 truncate rounded border border-line px-2 py-1 font-mono text-sm">{messageOf(error)}</p>
      <div className="mt-4 flex justify-center gap-2">
        <button type="button" className="btn" onClick={() => window.location.reload()}>
          Reload
        </button>
        <button type="button" className="btn" onClick={goToDashboard}>
          Go to Dashboard
        </button>
      </div>
    </section>
  );
}

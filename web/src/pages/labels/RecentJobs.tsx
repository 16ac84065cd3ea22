// The last jobs printed on this PC, each with "Print again" to queue its items once more.
import { toasts } from "../../shell/toasts";
import type { LabelSettings } from "./queries";

type Job = LabelSettings["history"][number];

export function RecentJobs(p: { history: Job[]; printAgain: (job: Job) => Promise<void> }) {
  return (
    <>
      <h2 className="mt-2 font-semibold">Recent jobs</h2>
      <ul aria-label="Recent jobs" className="flex flex-col gap-1 text-sm">
        {p.history.map((job) => (
          <li key={job.at} className="flex items-center gap-2">
            <span className="min-w-0 flex-1 truncate">
              {new Date(job.at).toLocaleString()} · {job.size} · {job.total} labels
            </span>
            <button type="button" className="btn btn-sm" onClick={() => void p.printAgain(job).catch(() => toasts.error("Could not print the labels"))}>
              Print again
            </button>
          </li>
        ))}
      </ul>
    </>
  );
}

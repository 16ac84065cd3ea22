// The overlay shown while the close tasks run: what is being saved, and after 30 seconds
// the way out for a task that hangs.
import { LoaderCircle } from "lucide-react";
import { useSyncExternalStore } from "react";
import { closeTasks as pageCloseTasks, type CloseTasks } from "./closeTasks";

export function CloseTasksOverlay({ tasks = pageCloseTasks }: { tasks?: CloseTasks }) {
  const state = useSyncExternalStore(tasks.subscribe, () => tasks.state);
  if (!state.active) return null;
  return (
    <div role="dialog" aria-modal="true" aria-labelledby="close-tasks-title" className="close-overlay fixed inset-0 z-[100] flex items-center justify-center bg-black/60">
      <div className="flex w-[24rem] max-w-[90vw] flex-col items-center gap-3 rounded-lg border border-line bg-panel p-6 shadow-xl">
        <LoaderCircle className="size-6 animate-spin" aria-hidden />
        <h2 id="close-tasks-title" className="text-base font-semibold">
          Saving your data
        </h2>
        {state.running !== null && (
          <p className="w-full truncate text-center text-sm text-muted" title={state.running}>
            {state.running}
          </p>
        )}
        {state.canCloseAnyway && (
          <button type="button" className="btn" onClick={() => tasks.closeAnyway()}>
            Close anyway
          </button>
        )}
      </div>
    </div>
  );
}

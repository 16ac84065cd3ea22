// Mounted with the layout while repairs are on: a scanned code that names a repair job's
// number (any case) opens the job; any other code is left to the next claimer.
import { useRouter } from "@tanstack/react-router";
import { useScanClaimer } from "../../shell/kit/useScanHandler";
import { useRepairReads } from "./queries";

// The shape of a job number: letters, digits and the number marks, at most 40.
const NUMBER_SHAPE = /^[A-Za-z0-9_/-]{1,40}$/;

export function RepairScanner() {
  const router = useRouter();
  const reads = useRepairReads();
  useScanClaimer({
    shape: (code) => NUMBER_SHAPE.test(code.trim()),
    claim: async (code) => {
      try {
        const job = await reads.byNumber(code.trim());
        if (!job) return false;
        void router.navigate({ to: `/repairs/${encodeURIComponent(job.id)}` });
        return true;
      } catch {
        return false;
      }
    },
  });
  return null;
}

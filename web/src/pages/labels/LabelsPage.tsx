// /inventory/labels: products collected into a print queue, the label design beside it,
// and the pages printed (Ctrl+P) or saved as PDF through the page printing functions. The
// worker lays the labels out and writes the page HTML; the page only drives it.
import { useState } from "react";
import { useAppKey } from "../../shell/useShortcut";
import { fillLastPage } from "./labelQueue";
import { isSheet } from "./labelRules";
import { LabelDesignPanel, usePrinters } from "./LabelDesignPanel";
import { LabelPagesDialog } from "./LabelPagesDialog";
import { LabelProductList, useLabelProductFilter } from "./LabelProductList";
import { GenerateBarcodesDialog, PrintQueue } from "./PrintQueue";
import { RecentJobs } from "./RecentJobs";
import { useLabelDesign } from "./useLabelDesign";
import { useLabelLink, useLabelPages, useLabelQueue } from "./useLabelQueue";
import { useLabelPrinting } from "./useLabelPrinting";
import { useLabelReads, useLabelSaveSettings, useLabelState, type LabelSettings } from "./queries";

export default function LabelsPage() {
  const state = useLabelState();
  const reads = useLabelReads();
  const saveSettings = useLabelSaveSettings();
  const list = useLabelProductFilter();
  const { queue, setQueue, addRows } = useLabelQueue();
  const [start, setStart] = useState(1);
  const [askGenerate, setAskGenerate] = useState<string[] | null>(null);
  const [showPages, setShowPages] = useState(false);
  const settings = state.data?.settings ?? null;
  const printers = usePrinters();
  const [design, setDesign, store] = useLabelDesign(settings, (next: LabelSettings) => saveSettings.mutateAsync({ settings: next }));
  const sheet = isSheet(design);
  const { pages, problems, setProblems } = useLabelPages(reads, queue, design, start, sheet);
  useLabelLink(reads, setQueue, addRows);
  const { printJob, testLabel, printAgain } = useLabelPrinting({ reads, queue, setQueue, design, settings, store, start, sheet, setProblems });

  useAppKey("Ctrl+P", () => void printJob(false), { inFields: true, enabled: queue.length > 0 });

  // "Fill the page": the last item gains the copies that complete the last page.
  const fill = () => {
    const more = pages?.fill ?? 0;
    if (more > 0) setQueue((q) => fillLastPage(q, more));
  };

  return (
    <section aria-label="Barcode Labels" className="flex h-full min-h-0 gap-2 overflow-hidden">
      <LabelProductList list={list} reads={reads} queue={queue} addRows={addRows} />

      <aside aria-label="Print queue" className="flex w-[26rem] shrink-0 flex-col gap-2 overflow-y-auto border-l p-2">
        <PrintQueue
          queue={queue}
          setQueue={setQueue}
          showWarranty={!!design?.showWarranty}
          pages={pages}
          problems={problems}
          sheet={sheet}
          start={start}
          setStart={setStart}
          onFill={fill}
          onGenerate={setAskGenerate}
          onPrint={(save) => void printJob(save)}
          onTest={() => void testLabel()}
          onPreview={() => setShowPages(true)}
        />

        <h2 className="mt-2 font-semibold">Label design</h2>
        {design && (
          <LabelDesignPanel design={design} setDesign={setDesign} settings={settings} presets={state.data?.presets ?? []} pages={pages} printers={printers} store={store} />
        )}
        {settings && settings.history.length > 0 && <RecentJobs history={settings.history} printAgain={printAgain} />}
      </aside>

      <LabelPagesDialog open={showPages} pages={pages} sheet={sheet} start={start} onStart={setStart} onFill={fill} onClose={() => setShowPages(false)} />
      <GenerateBarcodesDialog ids={askGenerate} onClose={() => setAskGenerate(null)} setQueue={setQueue} />
    </section>
  );
}

// The found update's notice and its install button, animated in and out.
import { Download } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import type { useAppUpdate } from "../shell/updateManager";

export function UpdateNotice({ update, install, progress }: ReturnType<typeof useAppUpdate>) {
  const label = install.isPending ? `Updating… ${progress ?? ""}` : install.isError ? "Try again" : "Update";
  return (
    <AnimatePresence>
      {update && (
        <motion.div
          role="region"
          aria-label="Application update"
          initial={{ opacity: 0, y: 12 }}
          animate={{ opacity: 1, y: 0 }}
          exit={{ opacity: 0, y: 12 }}
          transition={{ duration: 0.25, ease: "easeOut" }}
          className="fixed bottom-4 left-4 z-50 flex max-w-sm items-center gap-3 rounded-lg border border-emerald-500/60 bg-neutral-900/95 px-3 py-2 text-sm text-neutral-100 shadow-lg"
        >
          <span className="flex-1">
            {install.error
              ? `The update did not install: ${install.error.message}`
              : `Quillmoor ${update.version} is ready.`}
          </span>
          <button
            type="button"
            disabled={install.isPending}
            onClick={() => install.mutate(update)}
            className="flex items-center gap-1.5 rounded border border-emerald-500/60 px-2 py-1 font-medium text-emerald-200 hover:bg-emerald-500/15 disabled:opacity-60"
          >
            <Download aria-hidden className="h-3.5 w-3.5" />
            {label}
          </button>
        </motion.div>
      )}
    </AnimatePresence>
  );
}

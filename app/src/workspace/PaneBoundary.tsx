// A pane that fails to draw shows one line and a way to try again; the rest of the page stays.
import type { ReactNode } from "react";
import { errorReporter } from "../hosted/errorReporter";
import { ErrorBoundary } from "../ui/ErrorBoundary";

export const paneFailedText = "This part of the page could not be shown.";

export function PaneBoundary({ where, children }: { where: string; children: ReactNode }) {
  return (
    <ErrorBoundary
      onError={(error) => errorReporter.report(error, where)}
      fallback={(retry) => (
        <div role="alert" className="flex flex-col items-start gap-2 p-3 text-sm text-neutral-400">
          {paneFailedText}
          <button
            type="button"
            className="rounded border border-neutral-700 px-2 py-0.5 text-xs text-neutral-200"
            onClick={retry}
          >
            Try again
          </button>
        </div>
      )}
    >
      {children}
    </ErrorBoundary>
  );
}

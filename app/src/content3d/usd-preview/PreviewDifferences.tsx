// The agent's notes on what its conversion of a scene for the animated preview left out.
import type { UsdPreviewReport } from "../../agent";

export function PreviewDifferences({ report }: { report: UsdPreviewReport }) {
  const total = report.warningCount + report.unsupportedCount;
  if (total <= 0) return null;
  const listed = report.warnings.length + report.unsupported.length;
  return (
    <details className="text-xs text-neutral-400">
      <summary>Preview differences ({total})</summary>
      <p>This web preview may differ from the original USD scene. Your source is unchanged.</p>
      <ul className="list-disc pl-4">
        {report.warnings.map((text, index) => (
          <li key={index}>{text}</li>
        ))}
      </ul>
      {report.unsupported.length > 0 && (
        <>
          <p>Not fully represented</p>
          <ul className="list-disc pl-4">
            {report.unsupported.map((text, index) => (
              <li key={index}>{text}</li>
            ))}
          </ul>
        </>
      )}
      {total > listed && (
        <p>
          Showing {listed} of {total} notes. Export a GLB from the scene tools to see the full conversion
          report.
        </p>
      )}
    </details>
  );
}

// The animated preview's conversion notes as a response header: URI-encoded JSON kept within
// 8 KiB by dropping list entries from the end; the counts always say how many notes there were.
export const USD_REPORT_HEADER = "x-quillmoor-usd-report";
export const MAX_REPORT_HEADER_BYTES = 8 * 1024;

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.map(String) : []);

export function usdReportHeader(warningsIn: unknown, unsupportedIn: unknown): string {
  const warnings = texts(warningsIn);
  const unsupported = texts(unsupportedIn);
  const report = {
    warnings,
    unsupported,
    warningCount: warnings.length,
    unsupportedCount: unsupported.length,
  };
  let header = encodeURIComponent(JSON.stringify(report));
  while (header.length > MAX_REPORT_HEADER_BYTES) {
    // The longer list gives up its last entry first, so both keep some of their notes.
    if (unsupported.length > warnings.length) unsupported.pop();
    else warnings.pop();
    header = encodeURIComponent(JSON.stringify(report));
  }
  return header;
}

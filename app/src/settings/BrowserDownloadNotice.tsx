// The home screen's notice about the browser that checks scenes: shown while it downloads or after
// its download failed, from the same query as the components section.
import { downloadNotice } from "./components/componentTexts";
import { useComponents } from "./components/useComponents";

export function BrowserDownloadNotice() {
  const notice = downloadNotice(useComponents().data);
  if (notice === null) return null;
  return (
    <p role="status" className="rounded border border-neutral-700 px-3 py-2 text-sm text-neutral-300">
      {notice}
    </p>
  );
}

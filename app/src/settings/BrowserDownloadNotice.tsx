// The home screen's notice about the browser that checks scenes: shown while it downloads or after
// its download failed, from the same query as the components section.
import { downloadNotice } from "./components/componentTexts";
import { useComponents } from "./components/useComponents";

export function BrowserDownloadNotice() {
  const record = useComponents().data;
  const notice = downloadNotice(record);
  if (notice === null) return null;
  if (record?.browser.download?.status === "failed")
    return (
      <p
        role="alert"
        className="rounded-md border border-amber-500/30 bg-amber-500/10 px-3 py-2 text-sm text-amber-200"
      >
        {notice}
      </p>
    );
  return (
    <p role="status" className="rounded border border-neutral-700 px-3 py-2 text-sm text-neutral-300">
      {notice}
    </p>
  );
}

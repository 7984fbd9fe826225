// The notice about the agent's scene-check browser download. Nothing to show until the components
// settings exist.

export function BrowserDownloadNotice() {
  return null;
}

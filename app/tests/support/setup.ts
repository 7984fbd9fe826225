import { cleanup, configure } from "@testing-library/react";
import { afterAll, vi } from "vitest";

// Lazily loaded chunks (the code editor) can take seconds on a busy machine; waiting longer only
// changes how late a real failure is reported.
configure({ asyncUtilTimeout: 10_000 });

// Most files share their worker's document and globals with the files before them: each leaves them
// as it found them.
afterAll(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
  // Files that say they run in plain Node have no document.
  if (typeof document === "undefined") return;
  cleanup();
  document.body.replaceChildren();
  localStorage.clear();
  sessionStorage.clear();
  history.replaceState(null, "", "/");
});

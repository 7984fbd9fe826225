// Helpers shared by the browser suites.
export { startPageServer, distDir } from "./pageServer.mjs";
export { launchBrowser, chromiumFlags, chromiumPath } from "./browser.mjs";
export { expectPageError } from "./pageGuard.mjs";
export { addFakeShell, shellCalls } from "./fakeShell.mjs";
export { openApp, openDesktopApp } from "./app.mjs";
export { startStandinAgent } from "./agent.mjs";
export { usePageAndAgent } from "./servers.mjs";
export { useHostedWorld } from "./hostedWorld.mjs";
export { screenshot, resultsDir } from "./artifacts.mjs";
export { eventually } from "./eventually.mjs";
export { animationFrames, pageTaskDone, requestsSeen } from "./pageWaits.mjs";
export { previewPoint } from "./previewCamera.mjs";
export { childrenOffTheFirstRow } from "./layout.mjs";
export { decodeQr } from "./qr.mjs";
export {
  buildHostedPage,
  hostedDistDir,
  hostedSession,
  mailedCode,
  routeHosted,
  startHostedPageServer,
  startStandinHosted,
} from "./hosted.mjs";

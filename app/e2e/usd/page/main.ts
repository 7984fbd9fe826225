// The browser suite's page: the viewer and the loader, reachable from the test through `window.usd`.
import { compileUsdModule } from "../../../src/content3d/usd/compileUsdModule";
import { loadUsd } from "../../../src/content3d/usd/loadUsd";
import { createViewer } from "../../../src/content3d/usd/viewer";

Object.assign(window, {
  usd: { createViewer, loadUsd, compileUsdModule },
  usdReady: true,
});

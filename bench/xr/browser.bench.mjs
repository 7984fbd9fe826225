// XR fixtures in Chromium: `compareImages` on two 1280 × 720 JPEGs, decoding and drawing included
// (target under 30 ms).
//   node bench/xr/browser.bench.mjs <bundle of bench/xr/images.page.ts>
import { readFileSync } from "node:fs";
import { launchBrowser } from "../../app/e2e/support/browser.mjs";
import { machineNote, summary, verdict } from "../support/figures.mjs";
import { servePages } from "../support/staticPages.mjs";

const [bundle] = process.argv.slice(2);
const server = await servePages({
  "/": [
    "text/html",
    '<!doctype html><script type="module" src="/bench.js"></script>',
  ],
  "/bench.js": ["text/javascript", readFileSync(bundle)],
});
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.goto(server.origin);
  await page.waitForFunction(() => window.xrBench !== undefined);
  const { best, median, runs } = summary(
    await page.evaluate(() => window.xrBench.compare(20)),
  );
  console.log(
    `compareImages, two 1280 × 720 JPEGs in Chromium: best ${best.toFixed(1)} ms, median ${median.toFixed(1)} ms ` +
      `over ${runs} runs (target under 30 ms: ${verdict(median < 30)}); ${machineNote()}`,
  );
} finally {
  await browser.close();
  server.close();
}

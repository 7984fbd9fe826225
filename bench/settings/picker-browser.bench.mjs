// The model picker and the settings screen in Chromium, on the built page with the stand-in agent:
// opening the picker over 1,000 models (target under 50 ms), a key press in its search to the
// painted rows (under 16 ms) and a section change to the new section's first paint (under 100 ms,
// the cross-fade's 120 ms exit not counted). Each time runs from the input to the next frame.
import {
  addFakeShell,
  launchBrowser,
  startPageServer,
  startStandinAgent,
} from "../../app/e2e/support/index.mjs";
import { machineNote, pageDir, reportTimes, requireBuiltPage } from "../page/measure.mjs";

const modelCount = 1000;
const rounds = 15;
const crossFadeExitMs = 120;

requireBuiltPage();

const server = await startPageServer(pageDir);
const agent = await startStandinAgent({ pageOrigin: server.origin });
await agent.call("/control/settings", { method: "POST", body: JSON.stringify({ routerModels: modelCount }) });
const account = {
  id: "or1",
  provider: "openrouter",
  label: "OpenRouter",
  modelId: "anthropic/claude-sonnet-5.5",
};
const secrets = {
  "accounts.index": JSON.stringify([account]),
  "accounts.active": "or1",
  "account.or1.key": "sk-or",
};
const browser = await launchBrowser({ viewport: { width: 1440, height: 900 } });
await addFakeShell(browser.context, { sidecar: agent.sidecar, secrets });
const page = await browser.context.newPage();
await page.goto(`${server.origin}/settings?section=ai`);
const picker = page.getByRole("button", { name: "Claude Sonnet 5.5" });
await picker.waitFor({ timeout: 30_000 });

// Runs `act` in the page and answers the time from it to the next frame after its DOM change.
const toNextFrame = (act) =>
  page.evaluate(
    (source) =>
      new Promise((resolve) => {
        const start = performance.now();
        new Function(source)();
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
      }),
    act,
  );

const opening = [];
const keyPresses = [];
for (let round = 0; round < rounds; round++) {
  opening.push(
    await toNextFrame(`[...document.querySelectorAll('button[aria-haspopup="listbox"]')]
      .find((b) => b.textContent === "Claude Sonnet 5.5").click();`),
  );
  const rows = await page.getByRole("option").count();
  if (rows < 120) throw new Error(`only ${rows} rows`);
  for (const text of ["c", "cl", "cla", "clau", "claud", "claude", "claude ", "claude 4", ""]) {
    keyPresses.push(
      await toNextFrame(`const field = document.querySelector('input[aria-label="Search models"]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, ${JSON.stringify(text)});
        field.dispatchEvent(new Event("input", { bubbles: true }));`),
    );
  }
  await page.keyboard.press("Escape");
  await page.getByTestId("model-picker-panel").waitFor({ state: "detached" });
}
console.log(machineNote());
reportTimes(`opening the picker over ${modelCount} models`, opening, 50);
reportTimes(`key press to painted rows, ${modelCount} models`, keyPresses, 16);

// A section change: from the click to the frame after the new section's heading is in place.
const sections = [
  ["budget", "Run budget"],
  ["ai", "AI for the agent"],
];
const changes = [];
for (let round = 0; round < rounds; round++)
  for (const [key, heading] of sections)
    changes.push(
      await page.evaluate(
        ([key, heading]) =>
          new Promise((resolve) => {
            const start = performance.now();
            const shown = () =>
              [...document.querySelectorAll("section h2")].some((h) => h.textContent === heading);
            const observer = new MutationObserver(() => {
              if (!shown()) return;
              observer.disconnect();
              requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start)));
            });
            observer.observe(document.body, { subtree: true, childList: true });
            document.querySelector(`nav[aria-label="Settings"] a[href$="section=${key}"]`).click();
          }),
        [key, heading],
      ),
    );
reportTimes(
  `section change to first paint, cross-fade exit (${crossFadeExitMs} ms) taken out`,
  changes.map((value) => value - crossFadeExitMs),
  100,
);

await browser.close();
await agent.close();
await server.close();

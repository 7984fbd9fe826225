// The purchases section in Chromium, on the built page with the agent's log answering 5,000
// records: the section to first paint once the records were read (target under 150 ms; the
// sections' cross-fade exit of 120 ms not counted), and a change of the outcome filter to the
// repainted list (under 50 ms).
import {
  launchGateGone,
  machineNote,
  openPage,
  reportTimes,
  requireBuiltPage,
} from "../page/measure.mjs";
import {
  startPageServer,
  startStandinAgent,
} from "../../app/e2e/support/index.mjs";

const recordCount = 5000;
const rounds = 15;
const crossFadeExitMs = 120;

function record(index) {
  return {
    id: `pay-${index}`,
    at: new Date(
      Date.UTC(2026, 11, 1 + (index % 30), index % 24),
    ).toISOString(),
    decision: {
      outcome: index % 4 === 0 ? "refused" : "paid",
      by: "dial",
      reason: `Within the limits ${index}.`,
      asked: index % 3 === 0,
      dial: "balanced",
    },
    price: {
      usd: (index % 50) / 1000,
      asset: "USDC",
      network: "base",
      payTo: "0xpay",
      tx: `0x${index}`,
    },
    service: {
      host: `s${index % 40}.example`,
      url: `https://s${index % 40}.example/q`,
      method: "GET",
    },
    need: "The request needs fresh results from the web.",
    request: "find the news",
    projectId: `p${index % 12}`,
    runId: `run-${index % 300}`,
    budget: { runBeforeUsd: 0, perRunUsd: 1, dayBeforeUsd: 0, perDayUsd: 5 },
  };
}

requireBuiltPage();
const payments = JSON.stringify({
  payments: Array.from({ length: recordCount }, (_, index) => record(index)),
});
const server = await startPageServer();
const agent = await startStandinAgent({ pageOrigin: server.origin });
const opened = await openPage(server, agent, "/settings?section=budget");
const { page } = opened;
// The agent's own answer, with its headers, carrying the 5,000 records.
await page.route("**/payments?days=*", async (route) =>
  route.fulfill({ response: await route.fetch(), body: payments }),
);
await launchGateGone(page);

const sectionLink = (key) =>
  `nav[aria-label="Settings"] a[href$="section=${key}"]`;
const listed = () =>
  page.locator("section ul > li").first().waitFor({ timeout: 60_000 });
await page.locator(sectionLink("purchases")).click();
await listed();

const firstPaint = [];
const filterChange = [];
for (let round = 0; round < rounds; round++) {
  await page.locator(sectionLink("budget")).click();
  await page.getByRole("heading", { name: "Run budget" }).waitFor();
  firstPaint.push(
    (await page.evaluate(async (link) => {
      const start = performance.now();
      document.querySelector(link).click();
      const painted = await window.__benchUntil(
        () =>
          document.querySelector("section ul > li") !== null &&
          document.querySelector('select[aria-label="Outcome"]') !== null,
        start,
      );
      return painted.frame;
    }, sectionLink("purchases"))) - crossFadeExitMs,
  );
  for (const outcome of ["paid", "not", "all"]) {
    filterChange.push(
      await page.evaluate(async (value) => {
        const select = document.querySelector('select[aria-label="Outcome"]');
        const list = () =>
          select.closest("section").querySelector("ul").textContent;
        const before = list();
        const start = performance.now();
        Object.getOwnPropertyDescriptor(
          HTMLSelectElement.prototype,
          "value",
        ).set.call(select, value);
        select.dispatchEvent(new Event("change", { bubbles: true }));
        return (await window.__benchUntil(() => list() !== before, start))
          .frame;
      }, outcome),
    );
  }
}

console.log(machineNote());
reportTimes(
  `purchases section of ${recordCount} records to first paint (records read, cross-fade exit taken out)`,
  firstPaint,
  150,
);
reportTimes(
  `an outcome filter change over ${recordCount} records to the repaint`,
  filterChange,
  50,
);

await opened.close();
await agent.close();
await server.close();

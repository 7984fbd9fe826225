// The community screen and the published apps, signed in, in the page built against the hosted
// stand-in: 500 community cards from entering the route to the frame that shows them (target under
// 100 ms), a like to the frame showing its count (under 16 ms), and 200 published apps in the
// settings section (under 150 ms). The lists are answered from memory, so the figures hold the page's
// own work and the answer's round trip inside the browser.
import {
  addFakeShell,
  hostedDistDir,
  hostedSession,
  launchBrowser,
  routeHosted,
  startHostedPageServer,
  startStandinAgent,
  startStandinHosted,
} from "../../app/e2e/support/index.mjs";
import { installTimingHooks, reportTimes, viewport } from "../page/measure.mjs";
import { machineNote } from "../support/figures.mjs";

const runs = 3;

const communityPage = {
  apps: Array.from({ length: 500 }, (_, i) => ({
    id: `a${String(i).padStart(7, "0")}`,
    title: `App ${i}`,
    description: `A published app with a description long enough to be cut to two lines, number ${i}.`,
    handle: `maker${i % 40}`,
    author: i % 3 ? `Maker ${i % 40}` : undefined,
    url: `/apps/app-${i}`,
    forkable: i % 2 === 0,
    likes: 0,
    views: 10_000 - i,
  })),
  me: { liked: [], following: [], collections: [] },
};

const myApps = {
  apps: Array.from({ length: 200 }, (_, i) => ({
    id: `p${String(i).padStart(7, "0")}`,
    title: `Published ${i}`,
    description: "What it is and what you do in it.",
    slug: `published-${i}`,
    address: `https://published-${i}.apps.quillmoor.example/`,
    url: `/apps/published-${i}`,
    status: i % 10 ? "live" : "unpublished",
    visibility: i % 4 ? "public" : "private",
    forkable: true,
    views: i * 13,
    likes: i % 7,
    visitsThisMonth: 420,
    bytes: 1_800_000 + i,
    tags: ["webxr"],
    cover: false,
  })),
};

const json = (body) => ({
  status: 200,
  contentType: "application/json",
  body: JSON.stringify(body),
});

const server = await startHostedPageServer();
const mail = [];
const hosted = await startStandinHosted({ log: (line) => mail.push(line) });
const agent = await startStandinAgent({
  pageOrigin: server.origin,
  hostedUrl: hosted.url,
});
const session = await hostedSession(hosted, mail, "bench@quillmoor.example");

async function openSignedIn() {
  const browser = await launchBrowser({ viewport });
  await addFakeShell(browser.context, {
    sidecar: agent.sidecar,
    secrets: { "supabase.session": JSON.stringify(session) },
  });
  await routeHosted(browser.context, hosted.url);
  // Registered last, so they answer before the hosted stand-in.
  await browser.context.route(
    "https://quillmoor.example/api/community**",
    (route) => route.fulfill(json(communityPage)),
  );
  await browser.context.route("https://quillmoor.example/api/apps", (route) =>
    route.fulfill(json(myApps)),
  );
  await browser.context.route(
    "https://quillmoor.example/api/apps/*/like",
    (route) => route.fulfill(json({})),
  );
  await browser.context.addInitScript(installTimingHooks);
  const page = await browser.context.newPage();
  await page.goto(`${server.origin}/`);
  await page
    .getByText("Starting the agent…")
    .waitFor({ state: "detached", timeout: 30_000 });
  return { page, close: browser.close };
}

/** Enters `path` through the router and times the frame after `count` elements match `selector`. */
function enter(page, path, selector, count) {
  return page.evaluate(
    async ([path, selector, count]) => {
      const start = performance.now();
      history.pushState({}, "", path);
      dispatchEvent(new PopStateEvent("popstate", { state: history.state }));
      const shown = () => document.querySelectorAll(selector).length >= count;
      return (await window.__benchUntil(shown, start)).frame;
    },
    [path, selector, count],
  );
}

const cards = [];
const likes = [];
const published = [];
for (let run = 0; run < runs; run++) {
  const { page, close } = await openSignedIn();
  try {
    cards.push(await enter(page, "/community", "li button[aria-pressed]", 500));
    likes.push(
      await page.evaluate(async () => {
        const button = document.querySelectorAll(
          "li button[aria-pressed]",
        )[250];
        const start = performance.now();
        button.click();
        return (
          await window.__benchUntil(() => button.textContent === "1", start)
        ).frame;
      }),
    );
    published.push(await enter(page, "/settings?section=apps", "article", 200));
  } finally {
    await close();
  }
}

console.log(`community and published apps (${hostedDistDir})`);
reportTimes("500 community cards painted", cards, 100);
reportTimes("a like to its count painted", likes, 16);
reportTimes("200 published apps painted", published, 150);
console.log(machineNote());

await agent.close();
await hosted.close();
await server.close();

// From a skill link's deep-link event to the skills screen drawn for it: the event fires in the page
// as the shell delivers it, and the clock stops at the first frame after the screen is there. The
// target is 100 ms. The first link after a start also loads the screen's code; a later one finds it
// loaded. Measures app/dist as it is: run `make build-app` first.
import {
  launchGateGone,
  machineNote,
  openPage,
  reportTimes,
  requireBuiltPage,
  startPageServer,
} from "../page/measure.mjs";
import { startStandinAgent } from "../../app/e2e/support/index.mjs";

const targetMs = 100;
const runs = 15;
const skills = ["tabletop-ar-placement", "immersive-film-review", "glasses-small-display"];

requireBuiltPage();
const server = await startPageServer();
const agent = await startStandinAgent({ pageOrigin: server.origin });
const opened = await openPage(server, agent, "/");
try {
  const { page } = opened;
  await launchGateGone(page);
  const first = [];
  const later = [];
  const openSkill = (skill) =>
    page.evaluate((id) => {
      const shown = () =>
        window.location.pathname === "/skills" &&
        new URLSearchParams(window.location.search).get("skill") === id &&
        [...document.querySelectorAll("h1")].some((heading) => heading.textContent === "Skills");
      const start = performance.now();
      window.__fakeShell.deepLink([`quillmoor://skills/${id}`]);
      return window.__benchUntil(shown, start, 10_000);
    }, skill);
  for (let run = 0; run < runs; run++) {
    if (run > 0) {
      await page.goto(`${server.origin}/`);
      await launchGateGone(page);
    }
    first.push((await openSkill(skills[run % skills.length])).frame);
    await page.goBack();
    await page.waitForURL((url) => url.pathname === "/");
    later.push((await openSkill(skills[(run + 1) % skills.length])).frame);
  }
  reportTimes("deep-link event to the skills screen, first link after a start", first, targetMs);
  reportTimes("deep-link event to the skills screen, a later link", later, targetMs);
  console.log(machineNote());
} finally {
  await opened.close();
  await agent.close();
  await server.close();
}

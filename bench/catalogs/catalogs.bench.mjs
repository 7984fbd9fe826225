// The built-in catalogues in the built page: their share of the first screen's JavaScript after
// Brotli (quality 11, 22-bit window, as the shell's asset table), the template picker from
// "Browse templates" to 22 painted cards, the skills screen from its link to 74 painted results
// (each under 100 ms), and a key press in the directory's search to the repainted list (under 16 ms).
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";
import {
  createProject,
  distDir,
  launchGateGone,
  machineNote,
  openPage,
  reportTimes,
  requireBuiltPage,
  startWorld,
} from "../page/measure.mjs";

const firstScreenTargetBytes = 200 * 1024;
const openTargetMs = 100;
const keyTargetMs = 16;
const runs = 7;
const keyPresses = 20;

requireBuiltPage();

const brotli = (bytes) =>
  brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_LGWIN]: 22,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }).length;
const kB = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

const catalogsDir = fileURLToPath(new URL("../../app/src/catalogs/", import.meta.url));

/** Every data file of a catalogue folder, read in a stable order. */
function dataFiles(dir) {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => join(entry.parentPath, entry.name))
    .sort()
    .map((path) => readFileSync(path));
}

const markers = {
  templates: "Layout: App.jsx (root component)",
  skills: "Blender foundations",
};

async function firstScreen(world) {
  const { page, close } = await openPage(world.server, world.agent, "/");
  try {
    await launchGateGone(page);
    await page.getByRole("list", { name: "Projects" }).getByRole("link").first().waitFor();
    await page.waitForLoadState("networkidle");
    const urls = await page.evaluate(() => performance.getEntriesByType("resource").map((entry) => entry.name));
    const scripts = urls
      .map((url) => new URL(url))
      .filter((url) => url.origin === world.server.origin && url.pathname.endsWith(".js"))
      .map((url) => url.pathname.slice(1));
    return [...new Set(scripts)];
  } finally {
    await close();
  }
}

async function timings(world) {
  const { page, close } = await openPage(world.server, world.agent, "/");
  const picker = [];
  const skills = [];
  const keys = [];
  try {
    await launchGateGone(page);
    await page.getByRole("button", { name: "Browse templates" }).waitFor();
    for (let run = 0; run < runs; run++) {
      const time = await page.evaluate(() => {
        const start = performance.now();
        [...document.querySelectorAll("button")].find((b) => b.textContent === "Browse templates").click();
        return window.__benchUntil(() => document.querySelectorAll("dialog li[data-template]").length === 22, start);
      });
      picker.push(time.frame);
      await page.keyboard.press("Escape");
      await page.getByRole("dialog").waitFor({ state: "detached" });
    }
    for (let run = 0; run < runs; run++) {
      const time = await page.evaluate(() => {
        const start = performance.now();
        [...document.querySelectorAll("a")].find((a) => a.textContent === "Skills").click();
        return window.__benchUntil(() => document.querySelectorAll('ul[aria-label="Skills"] > li').length === 74, start);
      });
      skills.push(time.frame);
      if (run < runs - 1) {
        await page.getByRole("link", { name: "Projects", exact: true }).click();
        await page.getByRole("button", { name: "Browse templates" }).waitFor();
      }
    }
    const search = page.getByRole("searchbox", { name: "Search skills" });
    await search.focus();
    for (let press = 0; press < keyPresses; press++) {
      // Each press changes the count: a rare letter, then taking it away again.
      const key = press % 2 === 0 ? "z" : "Backspace";
      await page.evaluate(() => {
        window.__keyTime = new Promise((resolve) => {
          document.addEventListener(
            "keydown",
            () => {
              const start = performance.now();
              const status = document.querySelector('[role="status"]');
              const before = status.textContent;
              resolve(window.__benchUntil(() => status.textContent !== before, start));
            },
            { capture: true, once: true },
          );
        });
      });
      await page.keyboard.press(key);
      keys.push((await page.evaluate(() => window.__keyTime)).frame);
    }
  } finally {
    await close();
  }
  return { picker, skills, keys };
}

const world = await startWorld(async (agent) => {
  await createProject(agent, "Orbit garden");
  return {};
});
try {
  console.log(machineNote());
  const scripts = await firstScreen(world);
  const rows = scripts.map((path) => {
    const bytes = readFileSync(join(distDir, path));
    const text = bytes.toString("utf8");
    const holds = Object.entries(markers)
      .filter(([, marker]) => text.includes(marker))
      .map(([name]) => name);
    return { path, brotli: brotli(bytes), holds };
  });
  const total = rows.reduce((sum, row) => sum + row.brotli, 0);
  console.log(
    `first screen JavaScript after Brotli: ${kB(total)}; target under ${kB(firstScreenTargetBytes)}; ` +
      `ratio ${(total / firstScreenTargetBytes).toFixed(2)}`,
  );
  for (const name of Object.keys(markers)) {
    const chunk = rows.find((row) => row.holds.includes(name));
    const data = brotli(Buffer.concat(dataFiles(join(catalogsDir, name, "data"))));
    console.log(
      `  ${name} catalogue: ${chunk ? `in the first screen (${chunk.path})` : "loaded on first use"}; ` +
        `its data ${kB(data)} after Brotli on its own`,
    );
  }

  const { picker, skills, keys } = await timings(world);
  reportTimes("template picker, Browse templates to 22 painted cards", picker, openTargetMs);
  reportTimes("skills screen, link to 74 painted results (first run loads its chunk)", skills, openTargetMs);
  reportTimes("directory search, key press to the repainted list", keys, keyTargetMs);
} finally {
  await world.close();
}
